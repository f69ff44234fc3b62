/*
 * Turns a plugin status into its enumerator's name, or "unknown" for any value outside the enum.
 */
#include "wizard/app/CommAgent/PluginStatus.h"

const QvChar* getPluginStatusName(PluginStatus status)
{
    switch (status) {
    case ePS_Stopped: return u"ePS_Stopped";
    case ePS_Started: return u"ePS_Started";
    case ePS_Failed: return u"ePS_Failed";
    }
    return u"unknown";
}
