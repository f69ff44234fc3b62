#include "comm/io/crypto/CryptoStats.h"

namespace comm::io::crypto {

void CryptoStats::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"ongoing", ongoing);
    collect::addValue(items, u"rejected", rejected);
    collect::addValue(items, u"connections", connections);
    collect::addValue(items, u"resumptions", resumptions);
    collect::addValue(items, u"sslv2", sslv2);
    collect::addValue(items, u"sslv3", sslv3);
    collect::addValue(items, u"tlsv1_0", tlsv1_0);
    collect::addValue(items, u"tlsv1_1", tlsv1_1);
    collect::addValue(items, u"tlsv1_2", tlsv1_2);
    collect::addValue(items, u"unknown", unknown);
    collect::addValue(items, u"fakessl", fakessl);
}

void CryptoStats::merge(const CryptoStats& other)
{
    ongoing += other.ongoing;
    rejected += other.rejected;
    connections += other.connections;
    resumptions += other.resumptions;
    sslv2 += other.sslv2;
    sslv3 += other.sslv3;
    tlsv1_0 += other.tlsv1_0;
    tlsv1_1 += other.tlsv1_1;
    tlsv1_2 += other.tlsv1_2;
    unknown += other.unknown;
    fakessl += other.fakessl;
}

} // namespace comm::io::crypto
