// Named checks over a board document: what reads clean but is wrong.
#ifndef KELBOARD_VBDCHECKS_H
#define KELBOARD_VBDCHECKS_H

#include <KelBase/Node.h>
#include <KelBoard/KelBoardExport.h>
#include <KelSys/Msg.h>
#include <KelSys/StringBase.h>

#include <vector>

namespace KelBoard {

class BdCore;
class Vbd;
class VbdBlock;
class VbdChecksImp;

/// A second layer over a document that ParseVbd::Parse has read: each check
/// has a stable kebab-case name and a one-line description, and each finding
/// names the file and the line of the node it is about and says what to do.
/// The reader and its messages are not touched.
///
/// Findings are kept (GetFindings) and issued at once through the message
/// handler (KelSys::DispatchMsg) with tool "TLK", the check's name as the
/// source, the node's file and line, and the finding's text followed by
/// " [name]". They are warnings unless SetError made the check's findings
/// errors. Findings never change a document's error count.
///
/// Two ways to feed a checker:
/// - a whole document: Run(doc), or ReadAndCheck(file, doc), which also reads
///   the file and gives the reader's messages to keyword-typo;
/// - block by block, for a reader that drops each block after use: each
///   system attribute to CheckSysAttribute, each finished block to CheckBlock,
///   then Finish() once the file is read. Between Finish calls the checker
///   keeps only names, references and line numbers (block and system
///   attribute names, EXCLUDE_IO_IF items, BOARD_NAME values, the lines of
///   system attributes and of rejected statements), never a node.
///
/// What a caller must give besides the nodes:
/// - keyword-typo looks at statements the reader rejected, which are not in
///   the document. Pass every reader message to NoteReaderMessage (or the
///   rejected statements' texts to NoteRejectedStatement). For lines known
///   only by number, Finish reads those lines from the file.
/// - keyword-glued and dropped-text look at how a statement was written,
///   which the document does not keep: Finish reads the file of the nodes
///   for them. It reads each file at most once more, line by line, keeping no
///   line, and stops after the last line it needs. keyword-glued looks at every
///   line and takes the rejected lines (above) for no statements: without
///   them a rejected "PORTS = x" outside a block is reported as a port too.
///   dropped-text looks at the lines of the system attributes only. With both
///   off, and keyword-typo given texts (or no rejected line), Finish reads no
///   file.
/// - board-name-mismatch needs the board's directory name: SetBoard or
///   SetBoardName before Finish. Without it the check finds nothing.
///
/// One checker reads one file at a time; Finish forgets that file (names,
/// references, rejected lines, board name) and keeps the settings and the
/// findings, so the checker can go on with the next file.
class KELBOARD_EXPORT VbdChecks {
public:
  /// One finding. Fields may only ever be appended.
  struct Finding {
    const char* check;             ///< the check's name; static storage
    KelSys::MsgSeverity severity;  ///< Warning unless SetError
    KelSys::StringBase file;       ///< the node's file, "" when not recorded
    unsigned line;                 ///< the node's line, 0 when not recorded
    KelSys::StringBase text;       ///< without the " [name]" of the message
  };

  /// Every check enabled; every finding a warning.
  VbdChecks();
  ~VbdChecks();
  VbdChecks(const VbdChecks&) = delete;
  VbdChecks& operator=(const VbdChecks&) = delete;

  /// The checks, in a fixed order: index 0 to GetNumChecks() - 1. Name and
  /// description are null for an index out of range. FindCheck gives the
  /// index of a name, -1 for an unknown one.
  static int GetNumChecks();
  static const char* GetCheckName(int index);
  static const char* GetCheckDescription(int index);
  static int FindCheck(const char* name);

  /// Switch a check on or off by name; "all" switches every check. False,
  /// and no change, for an unknown name.
  bool Enable(const char* name, bool on);
  bool IsEnabled(const char* name) const;
  /// Makes the check's findings errors (or warnings again); "all" as above.
  bool SetError(const char* name, bool on);
  bool IsError(const char* name) const;

  /// The board's directory name, for board-name-mismatch: the name the
  /// BOARD_NAME system attribute must hold. SetBoard takes a board core's
  /// name. Null or "" turns the check off for this file.
  void SetBoardName(const char* name);
  void SetBoard(const BdCore& core);

  /// One message of the reader, as a handler gets it. Only the reader's
  /// "Syntax error. Expecting ..." messages are kept (their file and line);
  /// anything else is ignored, so a handler may pass on every message.
  void NoteReaderMessage(const KelSys::MsgRecord& msg);
  /// A statement the reader rejected, with its text as in the file (null:
  /// Finish reads that line from `file`).
  void NoteRejectedStatement(const char* file, unsigned line, const char* text);

  /// One system attribute of the document (a BdParam with a StrVal).
  void CheckSysAttribute(const KelBase::PsfComp& attr);
  /// One finished block; the checker keeps nothing of it but names,
  /// references and lines.
  void CheckBlock(const VbdBlock& block);
  /// The checks that look across the file, then forgets the file.
  void Finish();

  /// Every system attribute and block of `doc`, then Finish.
  void Run(const Vbd& doc);
  /// Reads `fileName` into `doc` with ParseVbd::Parse, passing every reader
  /// message on to the installed handler unchanged (and to
  /// NoteReaderMessage), then Run(*doc). Returns what Parse returned; when
  /// the file cannot be opened nothing is checked.
  int ReadAndCheck(const char* fileName, Vbd* doc);

  /// Every finding so far, in the order issued.
  const std::vector<Finding>& GetFindings() const;
  void ClearFindings();

private:
  VbdChecksImp* m_imp;  // owned
};

}  // namespace KelBoard

#endif
