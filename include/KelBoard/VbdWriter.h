// Writes a board document as board definition file text.
#ifndef KELBOARD_VBDWRITER_H
#define KELBOARD_VBDWRITER_H

#include <KelBase/Node.h>
#include <KelBoard/KelBoardExport.h>

#include <string>

namespace KelBoard {

class Vbd;
class VbdWriterImp;

/// Writes a `Vbd` as board file text that ParseVbd::Parse reads back into an
/// equal document: the same system attributes and blocks, names, values and
/// value kinds, sub-properties and order (line numbers aside).
///
/// Layout: the document's comment lines, then the system attributes, then
/// each block between `BEGIN <BLOCKTYPE>` and `END`, its statements indented
/// by two blanks: attributes, parameters, ports. A node's comment lines are
/// written before it as `# text`. The SPEED entry that the reader adds to an
/// interface block is left out, as reading adds it again.
///
/// What the format cannot hold is refused, never written wrongly: a name or
/// value with a double quote, a `#`, a line end or a NUL; white space at the
/// ends of a name or value; a `,` where the reader ends the value; a value
/// kind the reader does not make for that name; a block whose name is not
/// what its INSTANCE attribute gives, or that lacks its BLOCKTYPE entry or
/// the SPEED entry the reader would add. The error names the node and says
/// why. Values that need single quotes (a description or an ALERT with a
/// comma) or parentheses (a sub-property value with a comma) get them.
class KELBOARD_EXPORT VbdWriter {
public:
  VbdWriter();
  ~VbdWriter();
  VbdWriter(const VbdWriter&) = delete;
  VbdWriter& operator=(const VbdWriter&) = delete;

  /// Replaces `out` with the text of `doc`. False when the document holds
  /// what the format cannot hold: `out` is then empty and GetError and
  /// GetErrorNode say what and where.
  bool WriteString(const Vbd& doc, std::string& out);
  /// Writes the text of `doc` to `fileName` (created or replaced). False when
  /// the document is refused (the file is then not touched) or the file cannot
  /// be written (GetErrorNode is then null).
  bool WriteFile(const Vbd& doc, const char* fileName);

  /// Why the last write failed, naming the node ("" after a success).
  const char* GetError() const;
  /// The node that the last write refused, null when none; it belongs to the
  /// document written.
  const KelBase::PsfComp* GetErrorNode() const;

private:
  VbdWriterImp* m_imp;  // owned
};

}  // namespace KelBoard

#endif
