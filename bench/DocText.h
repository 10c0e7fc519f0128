// Everything the reader gives, as text with each field ended by 0x1F, so
// that two results compare as two strings: doc_hash hashes a whole
// document's, node_floor compares its copy of a block with the reader's.
#ifndef KELBENCH_DOCTEXT_H
#define KELBENCH_DOCTEXT_H

#include <KelBase/Node.h>
#include <KelSys/StringBase.h>

#include <string>

namespace KelBench {

void Put(std::string& out, const char* text);
void Put(std::string& out, const KelSys::StringBase& text);
void Put(std::string& out, long long n);

// A node and all below it: tag, node type, owner's presence; for a component
// its name, file, line, comment, value, a block's three lists and a
// property's sub-components; for a value its kind, text and items.
void PutNode(std::string& out, const KelBase::BaseNode* node);

}  // namespace KelBench

#endif
