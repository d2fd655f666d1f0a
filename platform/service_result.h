// The outcome of a platform service call that can be refused. The refusals are
// the BASIC run-time error the system's services raise for bad arguments; no
// caller in the player provokes one, so they are returned, never thrown.
#pragma once

namespace kesp {

enum class ServiceResult {
  kOk,
  kIllegalFunctionCall,
};

inline const char* ServiceResultText(ServiceResult r) {
  return r == ServiceResult::kOk ? "" : "Illegal function call";
}

}  // namespace kesp
