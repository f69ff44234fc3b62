#pragma once
// Packs the technical report on a thread of its own: the files directly in the
// report folder (the report files and the report copy of the log) under
// "<short name>Wizard/", and the product's log trees
// "<private folder>MorvaneLogs/<long name>" and "<private folder>VaskelLogs/<long name>"
// under "<short name>/", into "<result folder>/<short name>WizardReport.zip".
//
// While it packs, the caching logging service's file output is off, so the report
// copy of the log is closed and the lines logged meanwhile are kept; they are
// written after packing, whatever its outcome. A product log tree is packed only
// when it is a folder (not a link) owned by the current user; a missing one is
// simply not there, any other is left out with a level-2 line. A tree that
// passed that check but cannot be walked (gone meanwhile) is left out with a
// level-2 line too.
//
// The listener is told the outcome on the runner's thread, when it still exists:
// the runner holds it weakly. The owner joins the thread before dropping the
// runner; destroying a runner waits for its thread to end.

#include <memory>

#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvThread.h"

class CKVLWizardProductAgent;
class IArchiveListener;

class CWizardArchiveRunner final : public QvThread
{
public:
    CWizardArchiveRunner(std::shared_ptr<CKVLWizardProductAgent> productAgent, std::weak_ptr<IArchiveListener> listener,
                         const QvString& sourceFolder, const QvString& resultFolder);
    ~CWizardArchiveRunner() override;

    // The archive's path in the result folder: "<result folder>/<short name>WizardReport.zip".
    static QvString zipPath(const QvString& resultFolder, const QvString& shortName);

protected:
    // eNoError when the zip was written and the file output is on again; else the
    // failure of finding the caching logging service or switching its output
    // (eInvalidType when the remote logging service is not the caching one), or of
    // packing, with context. The listener hears the same outcome.
    QvResult run() override;

private:
    QvResult _pack(const QvString& zipPath, const QvString& shortName, const QvString& longName) const;
    void _tellListener(bool succeeded) const;

    const std::shared_ptr<CKVLWizardProductAgent> _productAgent;
    const std::weak_ptr<IArchiveListener> _listener;
    const QvString _sourceFolder;
    const QvString _resultFolder;
};
