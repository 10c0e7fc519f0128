" Vim syntax file for KelBoard board definition files (.vbd).
" The language server: editors/vim/plugin/kelboard_lsp.lua attaches
" `kelboard lsp` to every vbd buffer in Neovim 0.7 or later.
if exists('b:current_syntax')
  finish
endif

" A statement is recognised by its first word, in capitals.
syn match vbdKeyword "^\s*\zs\%(BEGIN\|END\|ATTRIBUTE\|PARAMETER\|PORT\)\ze\%(\s\|$\|#\)"
syn match vbdBlockType "\%(^\s*BEGIN\s\+\)\@<=\%(FPGA\|IO_INTERFACE\|IO_ADAPTER\)\>"

" Names: a statement's own name, and each sub-property's name before its "=".
syn match vbdName "\%(^\s*\%(ATTRIBUTE\|PARAMETER\|PORT\)\s\+\)\@<=[^ \t=#,]\+" contains=vbdSpecial
syn match vbdSubName "\%(,\s*\)\@<=[^ \t=#,()]\+\ze\s*=" contains=vbdSpecial
syn keyword vbdSpecial contained INSTANCE EXCLUDE_IO_IF ALERT IOTYPE HIGH_SPEED SPEED
syn keyword vbdSpecial contained RANGE MEMORY_TYPE UCF_NET_STRING CLOCK_FREQ_HZ IO_IS DIR
syn keyword vbdSpecial contained SIGIS SENSITIVITY INTERRUPT_PRIORITY INITIALVAL

" Values: what follows an "=" up to the next comma; a list in parentheses.
syn match vbdValue "\%(=\s*\)\@<=[^ \t,#'\"(][^,#]*" contains=vbdAllowed,vbdNumber,vbdQuote
syn region vbdList matchgroup=vbdParen start="(" end=")\|\ze#\|$" oneline contains=vbdNumber,vbdQuote
syn keyword vbdAllowed contained FLASH ZBT INTERRUPT LEVEL_HIGH LEVEL_LOW EDGE_RISING EDGE_FALLING
syn keyword vbdAllowed contained LOW MEDIUM HIGH GND VCC I O IO
syn match vbdNumber contained "\<\%(0[xX]\x\+\|\d\+\%(\.\d\+\)\=\)\>"

" Single quotes hold a description's commas; double quotes are read as
" blanks. A "#" ends the line's text even between quotes.
syn region vbdQuoted start="'" end="'\|\ze#\|$" oneline
syn match vbdQuote contained "\""
syn match vbdQuote "\""
syn match vbdComment "#.*$" contains=vbdTodo
syn keyword vbdTodo contained TODO FIXME XXX

hi def link vbdKeyword Statement
hi def link vbdBlockType Type
hi def link vbdName Identifier
hi def link vbdSubName Identifier
hi def link vbdSpecial Special
hi def link vbdValue String
hi def link vbdList String
hi def link vbdParen Delimiter
hi def link vbdAllowed Constant
hi def link vbdNumber Number
hi def link vbdQuoted String
hi def link vbdQuote Delimiter
hi def link vbdComment Comment
hi def link vbdTodo Todo

let b:current_syntax = 'vbd'
