// Board documents as compact text, and board text read into a document, so
// that tests compare whole structures in one assertion.
#ifndef KELBOARD_TESTS_NODETEXT_H
#define KELBOARD_TESTS_NODETEXT_H

#include "TestSupport.h"

#include <KelBase/Node.h>
#include <KelBase/Value.h>
#include <KelBoard/Vbd.h>

#include <memory>
#include <string>
#include <vector>

namespace KelTest {

using Strings = std::vector<std::string>;

// Str'text', ListStr[a|b], ListInt[1|2] or Nodes'text'{...}; the kind comes
// from GetValueKind and must agree with the dynamic type ("?..." otherwise).
std::string RenderValue(const KelBase::Value* v);

// name@line=VALUE (sub=VALUE; sub=VALUE) — sub-properties only for a Property.
std::string RenderNode(const KelBase::PsfComp* c);

// One line per system attribute ("A@1=Str'1'") and per block
// ("name@line: attributes | P: parameters | Q: ports", empty lists left out).
Strings RenderDoc(const KelBoard::Vbd& doc);

// A board text read from a fresh file, with the messages it cost.
struct Parsed {
  std::string path;
  int rc = 0;
  std::size_t errors = 0;
  Strings msgs;  // "line: error|warning: text"
  std::vector<Msg> raw;
  std::unique_ptr<KelBoard::Vbd> doc = std::make_unique<KelBoard::Vbd>();
};

Parsed ParseText(const std::string& text);

}  // namespace KelTest

#endif
