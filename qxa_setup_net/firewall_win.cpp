#include "qxa_setup_net/firewall.h"

#include "hlog.h"

// The firewall step is not built into this installer yet: the install goes on without it.
int FirewallOpen(const HString& program_path, const HString& rule_name) {
  HLOG(3) << u"FirewallOpen skipped,path=" << program_path << u",name=" << rule_name;
  return 0;
}
