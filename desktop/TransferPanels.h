#pragma once

#include "platform/MountTable.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace ov {

// Where a destination panel for a share starts: kernel mounts of shares live
// below it.
inline const QString shareMountFolder = QStringLiteral("/mnt");

// What an open panel lets the user pick: one item.
struct OpenPanelRequest {
    bool files = true;
    bool folders = true;
    QString startFolder;    // empty: the panel's own default
    QStringList extensions; // file-name extensions offered, lower case; empty: any file
    QString message;        // what the panel asks for, as its title; empty: none
};

// Open panels. The desktop's one shows a file dialog over `parent` without
// blocking the window; tests hand in a scripted one.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Calls `done` once with the chosen path, or with none when the user
    // cancels. It is never called once `parent` is gone.
    virtual void choose(QWidget* parent, const OpenPanelRequest& request,
                        std::function<void(std::optional<QString>)> done) = 0;
    // The same for a panel that allows several items: `done` gets every
    // chosen path in the panel's order, or none when the user cancels. By
    // default the panel takes one item.
    virtual void chooseMany(QWidget* parent, const OpenPanelRequest& request,
                            std::function<void(QStringList)> done);

    static FileChooser& desktop();
};

// What a save panel proposes: a file name and the extensions it offers.
struct SavePanelRequest {
    QString suggestedName;
    QStringList extensions; // lower case, without the dot; empty: any file
};

// Save panels. The desktop's one is a file dialog of its own window, not a
// sheet of `parent`, and does not block; tests hand in a scripted one.
class FileSaver {
public:
    virtual ~FileSaver() = default;
    // Calls `done` once with the chosen path, or with none when the user
    // cancels. It is never called once `parent` is gone.
    virtual void save(QWidget* parent, const SavePanelRequest& request,
                      std::function<void(std::optional<QString>)> done) = 0;

    static FileSaver& desktop();
};

// Hands a share address to the desktop's URL handler, which connects to the
// share; the caller does not wait for a mount.
class ShareOpener {
public:
    virtual ~ShareOpener() = default;
    // False when the desktop could not open the address.
    virtual bool open(const QUrl& address) = 0;

    static ShareOpener& desktop();
};

// The desktop services and the mount table of a transfer view; tests replace them.
struct TransferServices {
    FileChooser* chooser = &FileChooser::desktop();
    ShareOpener* opener = &ShareOpener::desktop();
    const MountTable* mounts = &MountTable::system();
};

} // namespace ov
