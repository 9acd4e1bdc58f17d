#pragma once
// Files, processes and registry keys for the component's Wine tests.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace terminals::wine_tests {

// Whether the test reaches the component through Native API (ADDIN_TECHNOLOGY=native) rather than COM.
bool ThroughNativeApi();

// A path of the Linux build tree as Wine sees it (through drive Z:).
std::wstring FromBuildTree(const char* linux_path);

// A folder that did not exist before, under the temporary folder, named after `name`, without a trailing backslash.
std::wstring FreshFolder(const std::wstring& name);

bool CopyInto(const std::wstring& source, const std::wstring& target);

// Runs a command line and waits for it; its standard output is collected. -1 when it could not
// be started or ran longer than a minute.
int Run(const std::wstring& command_line, std::string* output = nullptr);

// The default value of a key under HKEY_CLASSES_ROOT; nothing when the key is missing.
std::optional<std::wstring> ClassesRootValue(const std::wstring& key, const wchar_t* value_name = nullptr);
bool ClassesRootKeyExists(const std::wstring& key);

// The lines of a program's output or a text file, without their CR LF or LF.
std::vector<std::string> Lines(const std::string& text);

std::wstring ShortPath(const std::wstring& path);
// Two paths that name the same file as the system compares them, case not minded.
bool SamePath(const std::wstring& a, const std::wstring& b);
// regsvr32 /s with `args`; its exit code.
int Regsvr32(const std::wstring& args);
std::wstring Utf8ToWide(const std::string& s);
std::string WideToUtf8(const std::wstring& s);

}  // namespace terminals::wine_tests
