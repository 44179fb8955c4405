// The working folder of one send: a fresh folder inside the per-user temporary folder, so that
// sends of several processes (or of one process, one after the other) never share a file. The
// files inside keep their fixed names. A folder is never reused: the next send makes a new one,
// and a folder whose owner died before it could remove it is removed by a later send.
#ifndef NVSE_PLATFORM_FILES_WORK_FOLDER_H_
#define NVSE_PLATFORM_FILES_WORK_FOLDER_H_

#include <string>

namespace nvse::platform {

class WorkFolder {
  public:
    // Removes the abandoned working folders in PrivateTempFolder(), makes a new one there
    // ("send-<pid>-<process start>-XXXXXX", mode 0700) and makes PrivateTempFolder() answer it
    // until this object ends. When none can be made PrivateTempFolder() answers empty (the
    // report then fails as without a temporary folder), with the reason. A process that already
    // works in a folder of its own (UsePrivateTempSubfolder: the crash reporter, whose folder
    // the crashed process removes) makes none and keeps working there.
    WorkFolder();
    // Removes the folder with everything in it and restores PrivateTempFolder().
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // The folder, ending in "/"; empty when none was made.
    const std::string& path() const { return path_; }

  private:
    bool active_ = false;
    std::string path_;
};

// Removes every working folder in parent (ending in "/") whose owner is gone: the process
// named in its name has ended (or its number now belongs to a process started later). A
// folder whose name names no owner is removed once it is a day old. Folders of live
// processes and everything else in parent stay.
void RemoveAbandonedWorkFolders(const std::string& parent);

// Whether path names a file inside a working folder of a send (this one's or another's) in the
// per-user folder.
bool IsInAWorkFolder(const std::string& path);

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_FILES_WORK_FOLDER_H_
