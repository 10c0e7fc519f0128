// Names close to a mistyped one, for "did you mean" suggestions.
#ifndef KELBOARD_CLOSENAMES_H
#define KELBOARD_CLOSENAMES_H

#include <KelBoard/KelBoardExport.h>
#include <KelSys/StringBase.h>

#include <vector>

namespace KelBoard {

/// One rule for every caller that suggests a name: the tool for its
/// subcommands, the repository manager for board names.
class KELBOARD_EXPORT CloseNames {
public:
  /// Up to `max` of `candidates` close to `name`, closest first: equal but
  /// for letter case, then within one edit (insert, delete, replace; letter
  /// case aside) for a name of up to 4 characters, two for a longer one. Ties
  /// keep the candidates' order; a candidate equal to `name` and repeated
  /// candidates are left out.
  static std::vector<KelSys::StringBase>
  Find(const char* name, const std::vector<KelSys::StringBase>& candidates, int max);

  /// Edits that turn `a` into `b`, letter case aside.
  static int Distance(const char* a, const char* b);
};

}  // namespace KelBoard

#endif
