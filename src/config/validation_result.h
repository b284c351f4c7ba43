// What a configuration check found: errors make the configuration unusable,
// warnings only point at something suspicious. Messages stand in the order
// in which the checks found them. Plain data.
#ifndef TOVRIK_CONFIG_VALIDATION_RESULT_H_
#define TOVRIK_CONFIG_VALIDATION_RESULT_H_

#include <string>
#include <vector>

namespace tovrik {

struct ValidationResult {
  std::vector<std::string> Errors;
  std::vector<std::string> Warnings;

  // Warnings never make a result invalid.
  bool IsValid() const { return Errors.empty(); }
};

}  // namespace tovrik

#endif  // TOVRIK_CONFIG_VALIDATION_RESULT_H_
