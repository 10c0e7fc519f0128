// The board definition file reader.
#ifndef KELBOARD_PARSEVBD_H
#define KELBOARD_PARSEVBD_H

#include <KelBoard/KelBoardExport.h>
#include <KelSys/StringBase.h>

#include <cstddef>

namespace KelBoard {

class Vbd;
class VbdBlock;

/// Reads a board definition file (".vbd") into a board document.
///
/// The reader's state is static, so one Parse runs at a time in a process.
/// Errors in the file never stop the reading: each is reported at its line
/// through the message handler (KelSys::SetMsgHandler) and counted.
class KELBOARD_EXPORT ParseVbd {
public:
  /// Reads `fileName` into `doc`, which the caller creates, owns and passes
  /// non-null; what is read is appended to it and owned by it. Returns the
  /// number of errors reported (0 for a clean file), which is also recorded in
  /// the document's error code. When the file cannot be opened the result is
  /// the non-zero result of BaseParser::InitData (one error naming the file
  /// is reported) and `doc` is left untouched.
  static int Parse(const char* fileName, Vbd* doc);

  /// Receives each block that ParseBlocks finishes, complete as Parse would
  /// append it (at its END with SPEED added, or when a BEGIN or the end of
  /// the file closes it), in file order. Returns true to keep the block: it
  /// is appended to the document, which owns it. Returns false to drop it:
  /// the reader deletes it on return. `user` is ParseBlocks' argument. The
  /// handler must not throw and must not start another Parse.
  using BlockHandler = bool (*)(VbdBlock* block, void* user);

  /// Parse, with every finished block first handed to `handler`, so that a
  /// caller who drops them reads a file of any size in the memory of one
  /// block. Messages, result and error code are those of Parse, and system
  /// attributes are kept in `doc` as Parse keeps them. A null handler keeps
  /// every block, which is Parse.
  static int ParseBlocks(const char* fileName, Vbd* doc, BlockHandler handler, void* user);

  /// Parse over `length` bytes of `text` (an editor's buffer, standard input)
  /// in place of a file: the same reader, the same messages, lines and
  /// document, as for a file holding those bytes. `fileName` (non-null) is
  /// the name messages and nodes carry; nothing is opened, so the result is
  /// always the error count.
  static int ParseText(const char* text, std::size_t length, const char* fileName, Vbd* doc);

  /// Copies nothing.
  ParseVbd& operator=(const ParseVbd&) { return *this; }

  /// Meaningful only while Parse runs: the document being filled, the block
  /// most recently begun, and 1 while a block is open.
  static Vbd* s_vbd;
  static VbdBlock* s_cur_per;
  static unsigned char s_in_component;

private:
  static void parse_block_name(KelSys::StringBase& text);
  static void parse_sys_property(KelSys::StringBase& line);
  static void parse_block_property(KelSys::StringBase& line);
  static void parse_block_param(KelSys::StringBase& line, KelSys::RangeXX range);
  static void parse_block_attribute(KelSys::StringBase& text);
  static void parse_block_pin(KelSys::StringBase& line, KelSys::RangeXX range);
  static void add_speed_attribute(VbdBlock* block);
};

}  // namespace KelBoard

#endif
