/*
 * Picks the client identity in a fixed order: the machine identifier when the agent's identifier
 * file exists, else a non-empty [Main] UUID from the installer's own file, else a new identity. A
 * new identity is stored in that file, so later calls return it.
 */
#include "qxa_setup_net/kestodown/hclientidentity.h"

#include <ctime>
#include <random>

#include "hfilesys.h"
#include "hinifile.h"
#include "hsysinfo.h"

namespace {

bool FileExists(const HString& path) {
  hfilesys::Attributes a;
  return hfilesys::GetAttributes(path, a) && !a.mb_folder;
}

}  // namespace

HString ClientIdentityFrom(const HString& agent_id_file, const HString& own_id_file,
                           const std::function<HString()>& machine_id) {
  if (FileExists(agent_id_file)) return machine_id();
  HIniFile ini(own_id_file);
  if (FileExists(own_id_file) && ini.Load() == 0) {
    HString id;
    if (ini.GetString(HString(u"Main"), HString(u"UUID"), id) == 0 && !id.IsEmpty()) return id;
  }
  HString id;
  // When no UUID can be made, the decimal text of a time-seeded minstd_rand value is used and
  // stored in the same way.
  if (!hsysinfo_platform::NewUuid(id) || id.IsEmpty()) {
    std::minstd_rand random(static_cast<uint32_t>(std::time(nullptr)));
    id = HString(static_cast<uint64_t>(random()));
  }
  hfilesys::CreateFolder(own_id_file.Folder());
  ini.SetString(HString(u"Main"), HString(u"UUID"), id);
  ini.Save();
  return id;
}

HString GetClientIdentity() {
  const HString name(HSysInfo::kMachineIdFile);
  HString agent_file = HSysInfo::GetAgentPersonalFolder();
  agent_file.EnsureTrailingSeparator();
  const HString own_file = HSysInfo::GetSystemDriveRoot() + HString(u"Log\\") + name;
  return ClientIdentityFrom(agent_file + name, own_file, [] { return HSysInfo::GetMachineId(); });
}
