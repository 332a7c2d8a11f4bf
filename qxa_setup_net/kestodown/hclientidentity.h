// The client identity that the installer's RPC clients present: the installed agent's
// machine identifier when the agent keeps one, otherwise an identity kept by the
// installer itself in "<system drive>\Log\AgentWinSysFileKeyMainInfoLib.arc" ([Main] UUID).
#pragma once

#include <functional>

#include "hstring.h"

// The identity of this machine (reads, or creates and stores, the files above).
HString GetClientIdentity();

// The same with the places given: the agent's identifier file (used through
// machine_id() when it exists) and the installer's own identity file.
HString ClientIdentityFrom(const HString& agent_id_file, const HString& own_id_file,
                           const std::function<HString()>& machine_id);
