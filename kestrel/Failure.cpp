#include "kestrel/Failure.h"

#include <exception>
#include <new>

#include "common/text.h"

namespace kestrel {

Failure::Failure(std::u16string text) : std::runtime_error(common::ToUtf8(text)), text_(std::move(text)) {}

std::u16string CurrentExceptionText() {
  try {
    throw;
  } catch (const Failure& e) {
    return e.text();
  } catch (const std::bad_alloc&) {
    return u"Недостаточно памяти";
  } catch (const std::exception& e) {
    return common::FromUtf8(e.what());
  } catch (...) {
    return u"Неизвестная ошибка";
  }
}

}  // namespace kestrel
