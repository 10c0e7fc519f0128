-- Loads editors/vim into a headless Neovim, opens a board file and writes,
-- for each line, its runs of text with the syntax group Vim gives them, to
-- $KELBOARD_OUT, for the test to compare with syntax.expected.
local src = assert(os.getenv('KELBOARD_SOURCE'))
local out = assert(os.getenv('KELBOARD_OUT'))
vim.opt.runtimepath:prepend(src .. '/editors/vim')
-- Filetype detection again, now with editors/vim on the runtime path.
vim.cmd('filetype off')
vim.cmd('filetype plugin on')
vim.cmd('syntax on')
vim.g.kelboard_lsp_disable = true

local board = {
  '# A board: "quoted" text, and RANGE in a comment',
  'ATTRIBUTE BOARD_NAME = tern_eval   # after a statement',
  "ATTRIBUTE DESC = 'Tern board, with flash'",
  'BEGIN IO_INTERFACE',
  '  ATTRIBUTE INSTANCE = user_leds',
  '  PARAMETER C_BASE = 0x40000000, MEMORY_TYPE = FLASH',
  '  PORT led = LED, DIR = O, RANGE = (0:3), UCF_NET_STRING = (P40, P41)',
  '  PORT irq = IRQ, SIGIS = INTERRUPT, SENSITIVITY = EDGE_RISING',
  '  PORTS = not a keyword',
  'END',
}
local file = vim.fn.tempname() .. '.vbd'
vim.fn.writefile(board, file)
vim.cmd('edit ' .. vim.fn.fnameescape(file))

local lines = { 'filetype ' .. vim.bo.filetype }
for l, text in ipairs(board) do
  local runs = {}
  local current, from = nil, 1
  for c = 1, #text + 1 do
    local name = c <= #text and vim.fn.synIDattr(vim.fn.synID(l, c, 1), 'name') or nil
    if c > #text or name ~= current then
      if current and current ~= '' then
        table.insert(runs, current .. '[' .. text:sub(from, c - 1) .. ']')
      end
      current, from = name, c
    end
  end
  table.insert(lines, l .. ': ' .. table.concat(runs, ' '))
end
vim.fn.writefile(lines, out)
os.remove(file)
vim.cmd('qall!')
