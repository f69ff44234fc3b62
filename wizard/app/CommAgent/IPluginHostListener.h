#pragma once
// Told, on a thread of the plugin application's pool, when the plugin host makes
// a plugin and when one it made is destroyed.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

class IPluginHostListener
{
public:
    virtual ~IPluginHostListener() = default;

    virtual QvResult pluginCreated(const QvString& name) = 0;
    virtual QvResult pluginDeleted(const QvString& name) = 0;
};
