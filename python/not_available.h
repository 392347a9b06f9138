#pragma once
// Bodies of methods whose engine is not built yet raise this instead of pretending.

#include <stdexcept>
#include <string>

[[noreturn]] inline void not_available(const char* method) {
  throw std::runtime_error(std::string(method) + " is not available yet");
}
