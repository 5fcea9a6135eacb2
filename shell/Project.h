// A project: its folder, its name and the project file that records the open tabs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <libxml++/parsers/domparser.h>

class Project {
 public:
  // One recorded tab: its tab id and the last component of its circuit file name.
  struct Tab {
    std::uint64_t id;
    std::string name;
  };

  // A tab of an earlier run whose snapshots a recovery kept after its copy failed, with the
  // project name its copy is named after. Only the lock file lists them.
  struct KeptTab {
    std::uint64_t id;
    std::string project;
    std::string name;
  };

  // Splits path into folder and file name; with load, reads the file (result ignored).
  Project(const std::string& path, bool load);
  virtual ~Project();
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  void setName(const std::string& name);
  const std::string& getName();
  void setFilename(const std::string& name);
  const std::string& getFilename();
  void setDir(const std::string& dir);
  const std::string& getDir();
  std::string getProjectFolderPath();
  std::string getProjectFilePath();

  // A file that did not load as a project is never replaced by a later save of this object.
  bool loadProjectFile();
  std::vector<std::uint64_t> getOpenTabIds();
  std::vector<std::string> getOpenTabs();
  // Records the main window's tabs.
  bool saveProjectFile();
  // Records the given tabs.
  bool saveProjectFile(const std::vector<Tab>& tabs);
  bool save();
  // Copies a circuit file and the sub-circuit files it needs, found beside it, into the
  // current circuit folder; each file is tried once.
  void importToProject(const std::string& path);

  // Text of the root's "process" attribute: written when set, read back from the last load or
  // save. Only the lock file carries one.
  void setProcess(const std::string& process);
  std::string getProcess();
  // The kept tabs: written when set, read back from the last load or save.
  void setKept(const std::vector<KeptTab>& kept);
  std::vector<KeptTab> getKept();
  // The kept tabs a project file's root lists.
  static std::vector<KeptTab> keptOf(const xmlpp::Element* root);

 private:
  // Copies one file into the current circuit folder; the error text, empty on success.
  std::string importCopy(const std::string& source);

  xmlpp::DomParser m_Parser;
  std::string m_Filename;
  std::string m_Dir;
  std::string m_Name;
  std::string m_Process;
  std::vector<KeptTab> m_Kept;
  bool m_LoadFailed;
};
