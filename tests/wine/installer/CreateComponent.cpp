// Creates both classes of the library through COM by their ProgIDs (AddIn.Terminals and
// AddIn.TerminalsDriver), as the accounting host does, and checks that each class is registered to
// the library in the expected folder and that each object came from it (the installed copy, not
// another one). Built for either bitness: a process sees the registry view and loads the library of
// its own bitness. Usage: create_component.exe <folder> [hold-seconds]; exit code 0 when all holds.
// With hold-seconds it keeps the objects, and so the library, that long before it ends, as a
// running accounting host does.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>

#include "common/win32/com_ptr.h"
#include "common/win32/module_path.h"

namespace {

std::wstring LongPath(const std::wstring& path) { return common::win32::LongPathOf(path).value_or(path); }

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(LongPath(a).c_str(), -1, LongPath(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

void PrintPath(const char* what, const std::wstring& path) {
  std::printf("  %s: %ls (%ls)\n", what, path.c_str(), LongPath(path).c_str());
}

std::wstring RegisteredLibrary(const CLSID& clsid) {
  wchar_t text[64] = {};
  StringFromGUID2(clsid, text, 64);
  const std::wstring key = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
  std::wstring value(32768, L'\0');
  DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
    return {};
  value.resize(bytes / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

int Fail(const wchar_t* progid, const char* what, HRESULT hr) {
  std::printf("create_component: %ls: %s failed (0x%08lX)\n", progid, what, static_cast<unsigned long>(hr));
  return 1;
}

// Creates the class of progid; the object is kept in `object`. 0 when it came from `expected`.
int Create(const wchar_t* progid, const std::wstring& expected, common::win32::ComPtr<IUnknown>& object) {
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(progid, &clsid);
  if (FAILED(hr)) return Fail(progid, "CLSIDFromProgID", hr);
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.PutVoid());
  if (FAILED(hr) || !object) return Fail(progid, "CoCreateInstance", hr);

  const std::wstring registered = RegisteredLibrary(clsid);
  // The library that holds the object's method table, whatever name it was loaded under.
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     *reinterpret_cast<LPCWSTR*>(object.Get()), &module);
  const std::wstring loaded = module ? common::win32::ModuleFileName(module).value_or(L"") : L"";
  int verdict = 0;
  if (registered.empty() || !SamePath(registered, expected)) {
    std::printf("create_component: %ls is registered to another library\n", progid);
    verdict = 1;
  }
  if (loaded.empty() || !SamePath(loaded, expected)) {
    std::printf("create_component: the object of %ls came from another library\n", progid);
    verdict = 1;
  }
  if (verdict != 0) {
    PrintPath("expected", expected);
    PrintPath("registered", registered);
    PrintPath("loaded", loaded);
  }
  return verdict;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && argc != 3) {
    std::printf("usage: create_component <folder> [hold-seconds]\n");
    return 2;
  }
  if (FAILED(CoInitialize(nullptr))) return Fail(L"COM", "CoInitialize", E_FAIL);
  int verdict = 0;
  {
    const std::wstring expected = std::wstring(argv[1]) + L"\\Terminals.dll";
    common::win32::ComPtr<IUnknown> component, driver;
    verdict |= Create(L"AddIn.Terminals", expected, component);
    verdict |= Create(L"AddIn.TerminalsDriver", expected, driver);
    if (argc == 3) {
      std::printf("create_component: holding\n");
      std::fflush(stdout);
      Sleep(static_cast<DWORD>(_wtoi(argv[2])) * 1000);
    }
  }
  CoUninitialize();
  return verdict;
}
