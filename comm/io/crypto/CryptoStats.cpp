/*
 * Publishes and merges the crypto counters through one table pairing each name with its member, so
 * collect and merge always cover the same eleven fields.
 */
#include "comm/io/crypto/CryptoStats.h"

#include "comm/stats/CounterKeys.h"

namespace comm::io::crypto {

namespace {

using Key = comm::stats::CounterKey<CryptoStats>;

// A field added to CryptoStats reaches neither collect nor merge until it gets an entry here.
constexpr Key kCryptoCounters[] = {
    {u"ongoing", &CryptoStats::ongoing},         {u"rejected", &CryptoStats::rejected},
    {u"connections", &CryptoStats::connections}, {u"resumptions", &CryptoStats::resumptions},
    {u"sslv2", &CryptoStats::sslv2},             {u"sslv3", &CryptoStats::sslv3},
    {u"tlsv1_0", &CryptoStats::tlsv1_0},         {u"tlsv1_1", &CryptoStats::tlsv1_1},
    {u"tlsv1_2", &CryptoStats::tlsv1_2},         {u"unknown", &CryptoStats::unknown},
    {u"fakessl", &CryptoStats::fakessl},
};

} // namespace

void CryptoStats::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    comm::stats::collectCounters<CryptoStats, uint64>(items, *this, kCryptoCounters);
}

void CryptoStats::merge(const CryptoStats& other)
{
    // Adds the other values field by field, gauges such as ongoing included.
    comm::stats::addCounters<CryptoStats, uint64>(*this, other, kCryptoCounters);
}

} // namespace comm::io::crypto
