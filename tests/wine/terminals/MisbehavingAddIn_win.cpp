// An add-in that misuses the host's memory, for the host emulator's checks: each class makes one
// mistake a real component could make.
//   Foreign: RegisterExtensionAs hands back a name the host never allocated.
//   Taker:   its one method frees the host's text parameter, a block the host owns.
//   Twice:   Init takes a block from the host and gives it back twice.
//   Keeper:  Init takes a block from the host and never gives it back.
#include <cstring>
#include <string>

#include "terminals/native/NativeAbi.h"

namespace {

using namespace terminals::native;

// Four classes run on one set of function tables, and the functions choose their behaviour by the
// class name kept in `kind`. GetClassObject sets the kind and hangs the tables on a new object,
// SetMemManager stores the host's memory manager, and Init, RegisterExtensionAs and the call
// functions reach the host's memory through it. The manager has to arrive before Init for Keeper
// and Twice, and before RegisterExtensionAs for the kinds other than Foreign, because these paths
// use it at once.
struct Object : ComponentObject {
  std::u16string kind;
  MemoryManager* memory = nullptr;
};

Object* Of(InitDoneInterface* self) { return static_cast<Object*>(reinterpret_cast<ComponentObject*>(self)); }
// The host passes the address of the extender's own slot, which lies one pointer past the start of
// ComponentObject, so stepping back by sizeof(void*) (4 or 8 bytes) finds the object. This holds
// while the init_done interface comes first and is one table pointer in size.
Object* Of(LanguageExtenderInterface* self) {
  return static_cast<Object*>(reinterpret_cast<ComponentObject*>(reinterpret_cast<char*>(self) - sizeof(void*)));
}

bool TERMINALS_NATIVE_CALL Init(InitDoneInterface* self, void*) {
  Object* o = Of(self);
  void* kept = nullptr;
  if (o->kind == u"Keeper" || o->kind == u"Twice") o->memory->table->AllocMemory(o->memory, &kept, 16);
  if (o->kind == u"Twice") {
    // The copy keeps the block's address whatever the first FreeMemory leaves in `kept`, so the
    // second call names the same block again.
    void* again = kept;
    o->memory->table->FreeMemory(o->memory, &kept);
    o->memory->table->FreeMemory(o->memory, &again);
  }
  return true;
}
bool TERMINALS_NATIVE_CALL SetMemManager(InitDoneInterface* self, void* memory) {
  Of(self)->memory = static_cast<MemoryManager*>(memory);
  return true;
}
long TERMINALS_NATIVE_CALL GetInfo(InitDoneInterface*) { return kInterfaceVersion; }
void TERMINALS_NATIVE_CALL Done(InitDoneInterface*) {}

// An array in the module's own data, writable because the host's out-parameter is a pointer to
// non-const characters. Its address did not come from AllocMemory, which is what the host has to
// notice.
char16_t g_static_name[] = u"Foreign";

bool TERMINALS_NATIVE_CALL RegisterExtensionAs(LanguageExtenderInterface* self, Char** name) {
  Object* o = Of(self);
  if (o->kind == u"Foreign") {
    *name = g_static_name;
    return true;
  }
  void* block = nullptr;
  // The terminating zero is copied too: "Taker" is 5 characters, so 6 * 2 = 12 bytes.
  const std::size_t bytes = (o->kind.size() + 1) * sizeof(Char);
  if (!o->memory->table->AllocMemory(o->memory, &block, static_cast<unsigned long>(bytes))) return false;
  std::memcpy(block, o->kind.c_str(), bytes);
  *name = static_cast<Char*>(block);
  return true;
}
long TERMINALS_NATIVE_CALL Zero(LanguageExtenderInterface*) { return 0; }
long TERMINALS_NATIVE_CALL One(LanguageExtenderInterface*) { return 1; }
long TERMINALS_NATIVE_CALL NotFound(LanguageExtenderInterface*, const Char*) { return -1; }
// Any name at all finds method 0, so a script can call the one method by number or by name.
long TERMINALS_NATIVE_CALL FirstMethod(LanguageExtenderInterface*, const Char*) { return 0; }
const Char* TERMINALS_NATIVE_CALL NoName(LanguageExtenderInterface*, long, long) { return nullptr; }
bool TERMINALS_NATIVE_CALL NoValue(LanguageExtenderInterface*, long, tVariant*) { return false; }
bool TERMINALS_NATIVE_CALL No(LanguageExtenderInterface*, long) { return false; }
bool TERMINALS_NATIVE_CALL Yes(LanguageExtenderInterface*, long) { return true; }
long TERMINALS_NATIVE_CALL OneParam(LanguageExtenderInterface*, long) { return 1; }
bool TERMINALS_NATIVE_CALL NoDefault(LanguageExtenderInterface*, long, long, tVariant*) { return false; }
bool TERMINALS_NATIVE_CALL FreeTheParameter(LanguageExtenderInterface* self, long, tVariant* params, long count) {
  Object* o = Of(self);
  // The kind is not looked at here: an object of any of the four classes frees a text given as its
  // first parameter. Without parameters, or with another type first, the call does nothing and
  // succeeds.
  if (count > 0 && params[0].vt == VtPwstr && params[0].pwstrVal) {
    // Freed through a local copy, so the parameter still holds the old address when the host gets
    // its array back.
    void* block = params[0].pwstrVal;
    o->memory->table->FreeMemory(o->memory, &block);
  }
  return true;
}
bool TERMINALS_NATIVE_CALL CallFunc(LanguageExtenderInterface* self, long method, tVariant* result, tVariant* params,
                                    long count) {
  if (result) result->vt = VtEmpty;
  return FreeTheParameter(self, method, params, count);
}

void TERMINALS_NATIVE_CALL SetLocale(LocaleInterface*, const Char*) {}
void TERMINALS_NATIVE_CALL SetLanguage(UserLanguageInterface*, const Char*) {}

const InitDoneTable kInitDone{nullptr, &Init, &SetMemManager, &GetInfo, &Done};
// Filled by position, so the order must follow the interface's members: no properties, one method
// with one parameter and a return value. Called as a procedure or as a function, the method ends
// in FreeTheParameter.
const LanguageExtenderTable kExtender{nullptr,     &RegisterExtensionAs, &Zero,      &NotFound, &NoName,
                                      &NoValue,    &NoValue,             &No,        &No,       &One,
                                      &FirstMethod, &NoName,             &OneParam,  &NoDefault, &Yes,
                                      &FreeTheParameter, &CallFunc};
const LocaleTable kLocale{nullptr, &SetLocale};
const UserLanguageTable kLanguage{nullptr, &SetLanguage};

}  // namespace

extern "C" {

__declspec(dllexport) const Char* TERMINALS_NATIVE_EXPORT GetClassNames() { return u"Foreign|Taker|Twice|Keeper"; }

__declspec(dllexport) long TERMINALS_NATIVE_EXPORT GetClassObject(const Char* name, ComponentObject** out) {
  const std::u16string kind = name ? name : u"";
  // The names accepted here must match the list in GetClassNames exactly, case included; for
  // another name, or null, the result is 0 and `out` is left as it was.
  if (kind != u"Foreign" && kind != u"Taker" && kind != u"Twice" && kind != u"Keeper") return 0;
  auto* o = new Object;
  o->init_done.table = &kInitDone;
  o->language_extender.table = &kExtender;
  o->locale.table = &kLocale;
  o->user_language.table = &kLanguage;
  o->kind = kind;
  *out = o;
  return 1;
}

__declspec(dllexport) long TERMINALS_NATIVE_EXPORT DestroyObject(ComponentObject** object) {
  if (!object || !*object) return -1;
  // Deleted as Object, the type it was made with, so that `kind` is destroyed as well. A block
  // Keeper took stays with the host as outstanding.
  delete static_cast<Object*>(*object);
  *object = nullptr;
  return 0;
}

__declspec(dllexport) AppCapabilities TERMINALS_NATIVE_EXPORT SetPlatformCapabilities(AppCapabilities c) { return c; }

__declspec(dllexport) AttachType TERMINALS_NATIVE_EXPORT GetAttachType() { return AttachAny; }

}  // extern "C"
