#pragma once
// The binary interface between a Native API host and an add-in, as both sides of it see it: the
// host's variant, its memory manager and connection, the add-in object's four interfaces and the
// DLL's five exports. Portable (no <windows.h>): the component, the test host and the emulator
// all include this one declaration.
//
// The host on Windows is built with Microsoft's compiler, which gives a virtual destructor one
// slot at the head of each table; g++ would give it two. So no interface here is a C++ class with
// virtual functions: each is a struct holding a pointer to an explicit table of function
// pointers, and a table whose interface has a virtual destructor starts with a placeholder slot.
// The first argument of every entry is the interface pointer the host called through.
#include <cstddef>
#include <cstdint>
#include <ctime>

// Interface methods: __stdcall on 32-bit Windows (the object pointer on the stack), the
// platform's default elsewhere. The exports are cdecl.
#if defined(_WIN32) && !defined(_WIN64)
#define TERMINALS_NATIVE_CALL __stdcall
#define TERMINALS_NATIVE_EXPORT __cdecl
#else
#define TERMINALS_NATIVE_CALL
#define TERMINALS_NATIVE_EXPORT
#endif

namespace terminals::native {

// Text crosses as UTF-16 in 2-byte units on every platform.
using Char = char16_t;

// ---------------------------------------------------------------------------------------------
// The variant.

enum VariantType : std::uint16_t {
  VtEmpty = 0,
  VtNull = 1,
  VtI2 = 2,
  VtI4 = 3,
  VtR4 = 4,
  VtR8 = 5,
  VtDate = 6,  // a double, as an OLE date
  VtTm = 7,    // a struct tm
  VtPstr = 8,  // narrow text, length in bytes
  VtInterface = 9,
  VtError = 10,
  VtBool = 11,
  VtVariant = 12,
  VtI1 = 13,
  VtUi1 = 14,
  VtUi2 = 15,
  VtUi4 = 16,
  VtI8 = 17,
  VtUi8 = 18,
  VtInt = 19,
  VtUint = 20,
  VtHresult = 21,
  VtPwstr = 22,  // UTF-16 text, length in characters
  VtBlob = 23,   // bytes, length in bytes
  VtClsid = 24,
};

inline constexpr std::uint16_t kVtVectorFlag = 0x1000;
inline constexpr std::uint16_t kVtArrayFlag = 0x2000;
inline constexpr std::uint16_t kVtByRefFlag = 0x4000;
inline constexpr std::uint16_t kVtTypeMask = 0x0FFF;

// A 16-byte identifier, laid out as the Windows GUID (alignment 4).
struct Guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wnested-anon-types"
#endif
struct tVariant {
  union {
    std::int8_t i8Val;
    std::int16_t shortVal;
    std::int32_t lVal;
    int intVal;
    unsigned int uintVal;
    std::int64_t llVal;
    std::uint8_t ui8Val;
    std::uint16_t ushortVal;
    std::uint32_t ulVal;
    std::uint64_t ullVal;
    std::int32_t errCode;
    long hRes;
    float fltVal;
    double dblVal;
    bool bVal;
    char chVal;
    Char wchVal;
    double date;
    Guid IDVal;
    tVariant* pvarVal;
    std::tm tmVal;
    // Named pairs would change nothing in the layout; anonymous ones keep the host's member names.
    __extension__ struct {
      void* pInterfaceVal;
      Guid InterfaceID;
    };
    __extension__ struct {
      char* pstrVal;
      std::uint32_t strLen;  // bytes
    };
    __extension__ struct {
      Char* pwstrVal;
      std::uint32_t wstrLen;  // characters
    };
  };
  std::uint32_t cbElements;  // elements of a vector or array
  std::uint16_t vt;
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#if defined(_WIN32)
static_assert(sizeof(tVariant) == 48, "the host's variant is 48 bytes on 32- and 64-bit Windows");
static_assert(offsetof(tVariant, cbElements) == 40);
static_assert(offsetof(tVariant, vt) == 44);
static_assert(sizeof(long) == 4);
#elif defined(__linux__) && defined(__x86_64__)
static_assert(sizeof(tVariant) == 64, "the host's variant is 64 bytes on Linux x86_64");
static_assert(offsetof(tVariant, cbElements) == 56);
static_assert(offsetof(tVariant, vt) == 60);
#endif
static_assert(sizeof(Char) == 2);
static_assert(sizeof(Guid) == 16);

// ---------------------------------------------------------------------------------------------
// The host's side: memory manager, connection, and what the connection's GetInterface gives.

struct MemoryManager;
struct MemoryManagerTable {
  void* destructor_slot;
  bool(TERMINALS_NATIVE_CALL* AllocMemory)(MemoryManager* self, void** out, unsigned long bytes);
  void(TERMINALS_NATIVE_CALL* FreeMemory)(MemoryManager* self, void** block);
};
struct MemoryManager {
  const MemoryManagerTable* table;
};

enum HostInterfaceKind : int {
  HostMessageBox = 0,
  HostPlatformInfo = 1,
  HostAttachedInfo = 2,
};

struct Connection;
struct ConnectionTable {
  void* destructor_slot;
  bool(TERMINALS_NATIVE_CALL* AddError)(Connection* self, unsigned short code, const Char* source,
                                        const Char* description, long scode);
  bool(TERMINALS_NATIVE_CALL* Read)(Connection* self, Char* name, tVariant* value, long* error_code,
                                    Char** error_description);
  bool(TERMINALS_NATIVE_CALL* Write)(Connection* self, Char* name, tVariant* value);
  bool(TERMINALS_NATIVE_CALL* RegisterProfileAs)(Connection* self, Char* name);
  bool(TERMINALS_NATIVE_CALL* SetEventBufferDepth)(Connection* self, long depth);
  long(TERMINALS_NATIVE_CALL* GetEventBufferDepth)(Connection* self);
  bool(TERMINALS_NATIVE_CALL* ExternalEvent)(Connection* self, Char* source, Char* message,
                                             Char* data);
  void(TERMINALS_NATIVE_CALL* CleanEventBuffer)(Connection* self);
  bool(TERMINALS_NATIVE_CALL* SetStatusLine)(Connection* self, Char* text);
  void(TERMINALS_NATIVE_CALL* ResetStatusLine)(Connection* self);
  // The extended connection only; may answer null.
  void*(TERMINALS_NATIVE_CALL* GetInterface)(Connection* self, HostInterfaceKind which);
};
struct Connection {
  const ConnectionTable* table;
};

// The interfaces GetInterface gives have no destructor slot.
struct MessageBoxHost;
struct MessageBoxTable {
  bool(TERMINALS_NATIVE_CALL* Confirm)(MessageBoxHost* self, const Char* text, tVariant* answer);
  bool(TERMINALS_NATIVE_CALL* Alert)(MessageBoxHost* self, const Char* text);
};
struct MessageBoxHost {
  const MessageBoxTable* table;
};

// Only the three fields named here are relied on.
struct PlatformInfo {
  const Char* application_version;
  const Char* user_agent;
  int application_kind;
};
struct PlatformInfoHost;
struct PlatformInfoTable {
  const PlatformInfo*(TERMINALS_NATIVE_CALL* GetPlatformInfo)(PlatformInfoHost* self);
};
struct PlatformInfoHost {
  const PlatformInfoTable* table;
};

// ---------------------------------------------------------------------------------------------
// The add-in object: four interface pointers, in this order, at the object's head. The host
// calls each interface through its own pointer (the object's address plus 0..3 pointer widths).

struct InitDoneInterface;
struct InitDoneTable {
  void* destructor_slot;
  bool(TERMINALS_NATIVE_CALL* Init)(InitDoneInterface* self, void* connection);
  bool(TERMINALS_NATIVE_CALL* setMemManager)(InitDoneInterface* self, void* memory_manager);
  long(TERMINALS_NATIVE_CALL* GetInfo)(InitDoneInterface* self);
  void(TERMINALS_NATIVE_CALL* Done)(InitDoneInterface* self);
};
struct InitDoneInterface {
  const InitDoneTable* table;
};

struct LanguageExtenderInterface;
struct LanguageExtenderTable {
  using Self = LanguageExtenderInterface;
  void* destructor_slot;
  bool(TERMINALS_NATIVE_CALL* RegisterExtensionAs)(Self* self, Char** name);
  long(TERMINALS_NATIVE_CALL* GetNProps)(Self* self);
  long(TERMINALS_NATIVE_CALL* FindProp)(Self* self, const Char* name);
  const Char*(TERMINALS_NATIVE_CALL* GetPropName)(Self* self, long number, long alias);
  bool(TERMINALS_NATIVE_CALL* GetPropVal)(Self* self, long number, tVariant* value);
  bool(TERMINALS_NATIVE_CALL* SetPropVal)(Self* self, long number, tVariant* value);
  bool(TERMINALS_NATIVE_CALL* IsPropReadable)(Self* self, long number);
  bool(TERMINALS_NATIVE_CALL* IsPropWritable)(Self* self, long number);
  long(TERMINALS_NATIVE_CALL* GetNMethods)(Self* self);
  long(TERMINALS_NATIVE_CALL* FindMethod)(Self* self, const Char* name);
  const Char*(TERMINALS_NATIVE_CALL* GetMethodName)(Self* self, long number, long alias);
  long(TERMINALS_NATIVE_CALL* GetNParams)(Self* self, long method);
  bool(TERMINALS_NATIVE_CALL* GetParamDefValue)(Self* self, long method, long parameter,
                                                tVariant* value);
  bool(TERMINALS_NATIVE_CALL* HasRetVal)(Self* self, long method);
  bool(TERMINALS_NATIVE_CALL* CallAsProc)(Self* self, long method, tVariant* params, long count);
  bool(TERMINALS_NATIVE_CALL* CallAsFunc)(Self* self, long method, tVariant* result,
                                          tVariant* params, long count);
};
struct LanguageExtenderInterface {
  const LanguageExtenderTable* table;
};

struct LocaleInterface;
struct LocaleTable {
  void* destructor_slot;
  void(TERMINALS_NATIVE_CALL* SetLocale)(LocaleInterface* self, const Char* locale);
};
struct LocaleInterface {
  const LocaleTable* table;
};

struct UserLanguageInterface;
struct UserLanguageTable {
  void* destructor_slot;
  void(TERMINALS_NATIVE_CALL* SetUserInterfaceLanguageCode)(UserLanguageInterface* self,
                                                            const Char* code);
};
struct UserLanguageInterface {
  const UserLanguageTable* table;
};

// The head of every add-in object; GetClassObject hands out its address.
struct ComponentObject {
  InitDoneInterface init_done;
  LanguageExtenderInterface language_extender;
  LocaleInterface locale;
  UserLanguageInterface user_language;
};

static_assert(offsetof(ComponentObject, init_done) == 0);
static_assert(offsetof(ComponentObject, language_extender) == sizeof(void*));
static_assert(offsetof(ComponentObject, locale) == 2 * sizeof(void*));
static_assert(offsetof(ComponentObject, user_language) == 3 * sizeof(void*));
static_assert(offsetof(InitDoneTable, Init) == sizeof(void*), "one destructor slot, then Init");
static_assert(offsetof(LanguageExtenderTable, RegisterExtensionAs) == sizeof(void*));
static_assert(offsetof(LanguageExtenderTable, CallAsFunc) == 16 * sizeof(void*));
static_assert(offsetof(LocaleTable, SetLocale) == sizeof(void*));
static_assert(offsetof(UserLanguageTable, SetUserInterfaceLanguageCode) == sizeof(void*));
static_assert(offsetof(MemoryManagerTable, AllocMemory) == sizeof(void*));
static_assert(offsetof(ConnectionTable, AddError) == sizeof(void*));
static_assert(offsetof(ConnectionTable, GetInterface) == 11 * sizeof(void*));
static_assert(offsetof(MessageBoxTable, Confirm) == 0, "no destructor slot");

// GetInfo's answer: the version of the interface the component is written for.
inline constexpr long kInterfaceVersion = 2000;

// ---------------------------------------------------------------------------------------------
// The DLL's exports: plain C names, cdecl on 32-bit Windows.

enum AppCapabilities : int {
  CapabilitiesInvalid = -1,
  CapabilitiesLevel1 = 1,
  CapabilitiesLevel2 = 2,
  CapabilitiesLevel3 = 3,
};

enum AttachType : int {
  AttachNotIsolated = 1,
  AttachIsolated = 2,
  AttachAny = 3,
};

using GetClassNamesFn = const Char*(TERMINALS_NATIVE_EXPORT*)();
// Non-zero when created; the object's address goes to `object`.
using GetClassObjectFn = long(TERMINALS_NATIVE_EXPORT*)(const Char* class_name, ComponentObject** object);
// 0 when destroyed; `object` is set to null.
using DestroyObjectFn = long(TERMINALS_NATIVE_EXPORT*)(ComponentObject** object);
using SetPlatformCapabilitiesFn = AppCapabilities(TERMINALS_NATIVE_EXPORT*)(AppCapabilities capabilities);
using GetAttachTypeFn = AttachType(TERMINALS_NATIVE_EXPORT*)();

inline constexpr const char* kGetClassNamesExport = "GetClassNames";
inline constexpr const char* kGetClassObjectExport = "GetClassObject";
inline constexpr const char* kDestroyObjectExport = "DestroyObject";
inline constexpr const char* kSetPlatformCapabilitiesExport = "SetPlatformCapabilities";
inline constexpr const char* kGetAttachTypeExport = "GetAttachType";

}  // namespace terminals::native
