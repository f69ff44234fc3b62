#pragma once
// The container that the qvxml benchmarks save and load: `records` nested
// containers, each with a handful of typical members.

#include <string>
#include <vector>

#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Strings/QvString.h"

namespace qvbench {

inline void fillSampleRecords(QvContainer& container, int records)
{
    std::vector<QvContainer> list;
    for (int record = 0; record < records; ++record) {
        QvContainer entry;
        const std::u16string index(1, static_cast<char16_t>(u'a' + record % 26));
        entry.setString(u"host", QvString((u"gateway-" + index + u".example.com").c_str()));
        entry.setInt32(u"port", 443 + record);
        entry.setInt64(u"stamp", 1700000000000LL + record);
        entry.setBoolean(u"secure", record % 2 == 0);
        entry.setResult(u"outcome", QvResult(QvError::eTimeout, u"no answer from <proxy> & friends"));
        entry.setInt32Array(u"codes", {1, 2, 3, 4, 5});
        list.push_back(entry);
    }
    container.setContainerArray(u"records", list);
    container.setString(u"client", QvString(u"wizard"));
}

} // namespace qvbench
