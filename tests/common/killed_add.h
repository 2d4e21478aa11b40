// A killed add, for tests of what the next open does with it: the archive core's own append
// of name+data to the archive at `path`, in a process of its own, killed once its data is
// written (before it is synced and its undo record removed).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "pak.h"

inline bool KillAnAdd(const std::string& path, const std::string& name, const std::string& data) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    pak::detail::AppendStageHook = [](const char* stage) {
      if (std::string_view(stage) == "data-written") ::raise(SIGKILL);
    };
    pak::PakArchive a;
    a.PakPath = path;
    if (pak::LoadPakIndex(a)) pak::AppendEntry(a, name, data);
    ::_exit(0);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
}
