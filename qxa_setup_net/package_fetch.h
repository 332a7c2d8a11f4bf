// Fetching the agent's package, checking it and running it: the last step of the worker.
#pragma once

class ThreadInstall;

// Always ends by closing the progress window, directly or through FailAndClose.
void FetchAndLaunchPackage(ThreadInstall& worker);
