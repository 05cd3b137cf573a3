/*
 * Ties a temporary folder to an object's lifetime: files moved out before destruction survive, the
 * rest goes with the folder.
 */
#include "service/StagingFolder.h"

#include "platform/PrivateFile.h"

#include <QDir>
#include <QUuid>

namespace ov {

StagingFolder::StagingFolder(const QString& parent)
{
    const QString name = QStringLiteral(".orvane-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path = QDir(parent).filePath(name);
    files::createPrivateFolder(path);
    // Reached only once the folder exists. If creation throws, the destructor does not run and no
    // removal is attempted.
    path_ = path;
}

StagingFolder::~StagingFolder()
{
    QDir(path_).removeRecursively();
}

QString StagingFolder::writePrivateFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = QDir(path_).filePath(name);
    files::createPrivateFile(path, bytes);
    return path;
}

void StagingFolder::moveIntoPlace(const QString& file, const QString& destination)
{
    files::moveIntoPlace(file, destination);
}

} // namespace ov
