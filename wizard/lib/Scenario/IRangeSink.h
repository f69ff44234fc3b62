#pragma once
// An agent waiting for the downloaded address ranges.

#include <vector>

#include "wizard/lib/Impl/IWizTaskListener.h"

class IRangeSink
{
public:
    virtual ~IRangeSink() = default;
    virtual void setRanges(const std::vector<WizAddressRange>& ranges) = 0;
};
