#pragma once
// The gateway ping: proves that the far end of the plan's socket is a gateway of the
// meeting service. The stage writes the fixed request "ORLO request=ping&orlo=100
// HTTP/1.0" (with its empty line, 39 bytes) and completes once the reply line
// "ORLO <query> HTTP/1.0" carries response=0 and one more line follows. Three of them
// in a row run over the same socket; each registers for read readiness itself.
//
// Failures: eIOError (2010) with "Failed to send ORLO ping, code=<write code>" when the
// request cannot be written; eBadProtocol (2025) "Malformed ORLO message" with "Failed to
// parse ORLO ping response" for a reply line that is not three tokens as above (or is
// longer than the 1023 bytes of the line buffer); eBadProtocol "ORLO ping rejected" when
// "response" is absent, empty or not "0"; a read failure (eEnd 2014 when the gateway
// closed) unchanged.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JScheduler/Stages/JReadingStageBase.h"

class QvQueryString;

namespace sockets::jinet {

class JOrloPingStage final : public JReadingStageBase
{
public:
    // The line buffer of the reply reader: a reply line keeps at most 1023 bytes.
    static constexpr uint32 kReplyLineBufferSize = 1024;

    JOrloPingStage() : JReadingStageBase(JStageKind::eGatewayPing) {}

    // The reply line check: eNoError with the query token decoded into query; eBadProtocol
    // (2025) "Malformed ORLO message" unless the line holds the tokens "ORLO", a query and
    // "HTTP/1.0" (separated by runs of spaces and tabs; leading blanks and anything after
    // the third token allowed).
    static QvResult parseOrloMessage(const char* line, QvQueryString& query);

protected:
    // Writes the request and waits for read readiness.
    void onSocketReady() override;
    // Reads lines while whole ones are there; ends the stage or waits for readiness.
    void onReadable() override;

private:
    // True when the reply line accepts the ping; otherwise the failure is reported.
    bool _acceptReplyLine(const char* line);

    bool _replySeen = false;
};

} // namespace sockets::jinet
