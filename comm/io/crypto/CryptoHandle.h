#pragma once
// One TLS connection of the socket library's stream layer behind the crypto
// handle interface. A connecting side drives the stream connection directly;
// an accepting side goes through the compatibility adapter, which also reads
// what a peer of the deprecated session layer sends first.

#include <memory>

#include "comm/io/crypto/ICryptoHandle.h"
#include "sockets/LinkSec/Stream/CBackCompatAdapter.h"

namespace comm::io::crypto {

class CryptoHandle final : public ICryptoHandle
{
public:
    CryptoHandle(CryptoMode mode, std::shared_ptr<linksec::IConnection> connection);
    ~CryptoHandle() override;
    CryptoHandle(const CryptoHandle&) = delete;
    CryptoHandle& operator=(const CryptoHandle&) = delete;

    CryptoMode getMode() const override { return _mode; }
    const SessionLayerInfo& getSessionInfo() const override { return _sessionInfo; }
    bool isNameVerified() const override;
    bool isResumed() const override;
    bool isHandshakeDone() const override { return _handshakeDone; }
    // 2021 without a connection, 2025 for a variant other than 0; else the
    // adapter's initialisation.
    int32 init() override;
    int32 close(QvMemWriter& output) override;
    void cleanup() override;
    int32 handshake(QvMemReader& input, QvMemWriter& output, QvMemWriter& extra) override;
    int32 encrypt(QvMemReader& plaintext, QvMemWriter& output) override;
    int32 decrypt(QvMemReader& ciphertext, QvMemWriter& output) override;

    bool isValid() const { return _connection != nullptr; }

private:
    int32 _acceptHandshake(QvMemReader& input, QvMemWriter& output);
    int32 _readSessionInfo();
    int32 _takeEarlyData(QvMemWriter& extra);

    CryptoMode _mode;
    std::shared_ptr<linksec::IConnection> _connection;
    bool _handshakeDone = false;
    linksec::stream::CBackCompatAdapter _adapter;
    SessionLayerInfo _sessionInfo;
};

} // namespace comm::io::crypto
