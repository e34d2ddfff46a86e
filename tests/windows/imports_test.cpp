// What each Windows program imports: only DLLs that Windows itself ships,
// the C++ runtime linked in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

// Runs once for each program name, lists the DLLs that the built file imports and fails on one
// that is not a system DLL.
class WindowsImports : public testing::TestWithParam<const char*> {};

TEST_P(WindowsImports, OnlySystemDlls) {
  SKIP_WITHOUT_WINDOWS_BUILD();
  const std::string program = GetParam();
  std::vector<std::string> dlls =
      ImportedDlls(program == "Marnoscope.dll" ? MARNOSCOPE_DLL : WindowsBuildDir() + "/" + program);
  // With an empty list the loop below would check nothing and pass.
  EXPECT_FALSE(dlls.empty());
  for (const std::string& dll : dlls) EXPECT_TRUE(IsSystemDll(dll)) << dll;
}

INSTANTIATE_TEST_SUITE_P(, WindowsImports, testing::Values("Marnoscope.dll", "marnoscope.exe", "marnoscope-report.exe"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           // Test names take only letters, digits and underscores, so
                           // marnoscope-report.exe becomes marnoscope_report_exe.
                           for (char& c : name)
                             if (c == '.' || c == '-') c = '_';
                           return name;
                         });
