/*
 * Ranks candidate names by how few single-character edits separate them from a wanted name, with
 * ASCII case ignored. Find lowers both sides, measures them with EditDistance and returns the
 * nearest in their original spelling.
 */
#include <KelBoard/CloseNames.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace KelBoard {

namespace {

std::string Lower(const char* text) {
  std::string out(text ? text : "");
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Keeps one row of the edit table; `diagonal` saves the previous row's left neighbour before it is
// overwritten. For "ab" and "b" the row goes 0 1, then 1 1, then 2 1, giving 1.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

int CloseNames::Distance(const char* a, const char* b) {
  return static_cast<int>(EditDistance(Lower(a), Lower(b)));
}

std::vector<KelSys::StringBase>
CloseNames::Find(const char* name, const std::vector<KelSys::StringBase>& candidates, int max) {
  const std::string wanted = Lower(name);
  // Short names allow one edit, since two would match nearly anything.
  const std::size_t allowed = wanted.size() <= 4 ? 1 : 2;
  struct Scored {
    std::size_t distance;
    std::size_t index;
  };
  std::vector<Scored> scored;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const char* text = candidates[i].c_str();
    // This test is case-sensitive, so a name differing only in case stays, at distance 0.
    if (std::strcmp(text, name ? name : "") == 0)
      continue;
    bool repeated = false;
    for (std::size_t k = 0; k < i && !repeated; ++k)
      repeated = std::strcmp(candidates[k].c_str(), text) == 0;
    if (repeated)
      continue;
    const std::size_t d = EditDistance(wanted, Lower(text));
    if (d <= allowed)
      scored.push_back({d, i});
  }
  // Stable, so equal distances keep the candidates' order.
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
    return a.distance < b.distance;
  });
  std::vector<KelSys::StringBase> out;
  for (const Scored& s : scored) {
    // A max of zero or less gives an empty list.
    if (static_cast<int>(out.size()) >= max)
      break;
    out.push_back(candidates[s.index]);
  }
  return out;
}

}  // namespace KelBoard
