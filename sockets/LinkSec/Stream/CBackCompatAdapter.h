#pragma once
// The accepting side's wrapper of a stream connection: a peer of stream
// version 1 sends a 12-byte session header (big-endian: CommProtoVersion 0-17,
// 64-bit identifier, role letter P/A/S/I, RoleToken length <= 64) and the
// RoleToken before its application data. The adapter reads them and keeps
// their values without judging them; the application data received with them
// comes out of readPending.

#include <memory>

#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "sockets/LinkSec/IConnection.h"

namespace linksec::stream {

class CBackCompatAdapter
{
public:
    enum State : int32
    {
        eNotInit = 0,
        eConnHandshake = 1,
        eReadingHeader = 2,
        eReadingRoleToken = 3,
        eReady = 4,
        eFailed = 5,
        eReleased = 6,
    };

    static constexpr uint32 kHeaderSize = 12;
    static constexpr uint16 kMaxCommProtoVersion = 17;
    static constexpr uint8 kMaxRoleTokenLength = 64;

    CBackCompatAdapter() = default;
    ~CBackCompatAdapter();
    CBackCompatAdapter(const CBackCompatAdapter&) = delete;
    CBackCompatAdapter& operator=(const CBackCompatAdapter&) = delete;

    QvResult init(std::shared_ptr<IConnection> connection);
    // Repeat with the received bytes while eIncomplete.
    QvResult handshake(QvMemReader& received, QvMemWriter& toSend);
    // The application data that came with the header.
    QvResult readPending(QvMemWriter& plaintext);
    QvResult isDeprecatedHandshake(bool& deprecated);
    QvResult getCommProtoVersion(int32& version);
    QvResult getRoleId(int32& roleId);
    QvResult getIdentifier(uint64& identifier);
    QvResult getRoleToken(QvMemStore& token);
    // Drops the connection.
    void release();

    int32 getState();

private:
    QvResult _handshakeLocked(QvMemReader& received, QvMemWriter& toSend);
    QvResult _receive(QvMemReader& received);
    QvResult _parseHeader(QvMemReader& header);
    QvResult _requireDeprecatedValues();
    // One value of the session header, under the lock, once a deprecated
    // handshake has completed.
    template <typename Value, typename Field>
    QvResult _copyDeprecatedValue(Value& out, const Field& field);

    int32 _state = eNotInit;
    QvCriticalSection _lock;
    std::shared_ptr<IConnection> _connection;
    QvMemStore _header;
    uint32 _readPosition = 0;
    int32 _streamVersion = 0;
    bool _deprecated = false;
    int32 _roleId = 0;
    uint64 _identifier = 0;
    uint16 _commProtoVersion = 0;
    uint8 _roleTokenLength = 0;
    QvMemStore _roleToken;
    int32 _role = 0;
};

} // namespace linksec::stream
