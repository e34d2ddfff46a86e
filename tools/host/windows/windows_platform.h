// The Windows answers to the hosts' platform questions: the drive of the
// current directory, its file system, the token's elevation, job limits.
#pragma once

#include "host/core/platform.h"

class WindowsPlatform : public HostPlatform {
 public:
  HostSystem System() const override { return HostSystem::kWindows; }
  std::string CurrentDirectory() const override;
  std::string VolumeOfCurrentDirectory() const override;
  std::string VolumeReadersGroup(const std::string& volume) const override;
  bool Privileged() const override;
  std::string DevicelessKind() const override;
  double VolumeGiB() const override;
  std::string WhyNotWritable(const std::string& directory) const override;
  std::string WhyNotOpened(const std::string& name) const override;
  std::string MemoryLimits() const override;
  std::string ThreadLimits() const override;
  bool ReadRegularFile(const std::string& name, std::string* text) const override;
  ReportFileState ReportFileAfter(const std::string& name, int64_t startedNs, std::string* owner) const override;
};

// The system's text for error `code`, without its final full stop
// ("Access is denied"), or "error N".
std::string SystemMessage(unsigned long code);
