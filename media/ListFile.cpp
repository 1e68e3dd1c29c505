/*
 * Keeps the list file handle in the table record, where null means closed, so opening an open list
 * and closing a closed one both do nothing.
 */
#include "media/ListFile.h"

#include "media/MediaFileTable.h"
#include "media/MediaMessages.h"
#include "platform/InputFile.h"

#include <cerrno>
#include <cstdio>
#include <string>

bool OpenListFile(int index)
{
    MediaFileRecord& record = MediaFileTable[index];
    if (record.listFile)
        return true;
    record.listFile = OpenInputFile(record.inputPath, "r");
    // errno is tested straight after the open, before another call can change it; EINVAL selects
    // the message for something that is not a regular file.
    if (!record.listFile && errno == EINVAL) {
        ShowPathMessage((std::string("%s: ") + kNotRegularFile).c_str(), record.inputPath, kImageListCaption);
        return false;
    }
    if (!record.listFile) {
        ShowPathMessage("Could not open file list %s.", record.inputPath, kImageListCaption);
        return false;
    }
    return true;
}

void CloseListFile(int index)
{
    MediaFileRecord& record = MediaFileTable[index];
    if (record.listFile) {
        std::fclose(record.listFile);
        record.listFile = nullptr;
    }
}
