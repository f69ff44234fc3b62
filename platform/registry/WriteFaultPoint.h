#pragma once
// Points inside the store's multi-step writes where a test may stop the
// process, as a crash or a kill would, to check what the next writer finds
// there. No hook is set outside tests; reaching a point then costs one load.

namespace platform::registry {

enum class WriteFaultPoint {
    TemporaryKeyFileWritten,  // a key file's replacement is on disk, not yet renamed
    SubKeyFolderMade,         // a new sub-key's folder exists, its parent's table does not name it yet
    SubKeyUnlisted,           // a deleted sub-key left its parent's table, its folder is still there
};

using WriteFaultHook = void (*)(WriteFaultPoint point);

// Null (the default) removes the hook.
void setWriteFaultHookForTesting(WriteFaultHook hook);

// Calls the hook, if any, with the point.
void reachWriteFaultPoint(WriteFaultPoint point);

}  // namespace platform::registry
