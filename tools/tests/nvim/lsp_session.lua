-- A headless Neovim session with `kelboard lsp` as the language server of
-- the faulty sample: what the editor receives is written to $KELBOARD_OUT,
-- one fact a line, for the test to compare with lsp_session.expected.
-- Uses the Neovim 0.7 client API (vim.lsp.start_client, buf_attach_client).
local tool = assert(os.getenv('KELBOARD_TOOL'))
local sample = assert(os.getenv('KELBOARD_SAMPLE'))
local out = assert(os.getenv('KELBOARD_OUT'))

local lines = {}
local function put(text) table.insert(lines, text) end

local function finish(ok)
  vim.fn.writefile(lines, out)
  vim.cmd(ok and 'qall!' or 'cquit!')
end

local function fail(why)
  put('FAILED: ' .. why)
  finish(false)
end

vim.cmd('edit ' .. vim.fn.fnameescape(sample))
local buf = vim.api.nvim_get_current_buf()
local uri = vim.uri_from_bufnr(buf)

local published = {}  -- document version => true
local client_id = vim.lsp.start_client({
  name = 'kelboard',
  cmd = { tool, 'lsp' },
  root_dir = vim.fn.fnamemodify(sample, ':h'),
  flags = { debounce_text_changes = 0 },
  handlers = {
    ['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
      vim.lsp.diagnostic.on_publish_diagnostics(err, result, ctx, config)
      published[result.version or 0] = true
    end,
  },
})
if not client_id then fail('the server did not start') return end
vim.lsp.buf_attach_client(buf, client_id)

local function wait_for_diagnostics(version)
  if not vim.wait(20000, function() return published[version] end, 10) then
    fail('no diagnostics for version ' .. version)
    return false
  end
  return true
end

local function request(method, params)
  local answers, err = vim.lsp.buf_request_sync(buf, method, params, 20000)
  if not answers then fail(method .. ': ' .. tostring(err)) return nil end
  local answer = answers[client_id]
  if not answer or answer.err then fail(method .. ': ' .. vim.inspect(answer)) return nil end
  return answer.result
end

local function at(line, character)
  return { textDocument = { uri = uri }, position = { line = line, character = character } }
end

local function column_of(line, word)
  local text = vim.api.nvim_buf_get_lines(buf, line, line + 1, true)[1]
  return assert(text:find(word, 1, true), word) - 1
end

local severities = { 'error', 'warning', 'information', 'hint' }
local function put_diagnostics(title)
  put(title)
  local diagnostics = vim.diagnostic.get(buf)
  table.sort(diagnostics, function(a, b)
    if a.lnum ~= b.lnum then return a.lnum < b.lnum end
    return (a.code or '') < (b.code or '')
  end)
  for _, d in ipairs(diagnostics) do
    local code = d.code and (' [' .. d.code .. ']') or ''
    put(string.format('  %d: %s: %s%s', d.lnum + 1, severities[d.severity], d.message, code))
  end
end

-- The document as the server read it when opened.
if not wait_for_diagnostics(0) then return end
put_diagnostics('diagnostics')

local function put_symbols(symbols, depth)
  for _, s in ipairs(symbols) do
    put(string.format('%s%s (%s) %d-%d', string.rep('  ', depth), s.name, s.detail or '',
      s.range.start.line + 1, s.range['end'].line + 1))
    put_symbols(s.children or {}, depth + 1)
  end
end
put('symbols')
put_symbols(request('textDocument/documentSymbol', { textDocument = { uri = uri } }) or {}, 1)

local sensitivity = 63  -- the line of SENSITIVITY = EDGE_BOTH
local hover = request('textDocument/hover', at(sensitivity, column_of(sensitivity, 'SENSITIVITY') + 2))
put('hover on SENSITIVITY')
for _, l in ipairs(vim.split(hover and hover.contents.value or '(none)', '\n')) do
  put('  ' .. l)
end

local function put_completion(title, params)
  local result = request('textDocument/completion', params) or {}
  local labels = {}
  for _, item in ipairs(result.items or result) do table.insert(labels, item.label) end
  put(title .. ': ' .. table.concat(labels, ' '))
end
put_completion('completion after SENSITIVITY =',
  at(sensitivity, column_of(sensitivity, 'EDGE_BOTH')))

-- An unsaved edit: a line that lists another block as excluded.
vim.api.nvim_buf_set_lines(buf, 60, 60, true, { '  ATTRIBUTE EXCLUDE_IO_IF = ' })
put_completion('completion in EXCLUDE_IO_IF', at(60, 28))
vim.api.nvim_buf_set_lines(buf, 60, 61, true, { '  ATTRIBUTE EXCLUDE_IO_IF = flash_0 exp_adapter' })
local version = vim.lsp.util.buf_versions[buf]
if not wait_for_diagnostics(version) then return end
for _, item in ipairs({ 'flash_0', 'exp_adapter' }) do
  local targets = request('textDocument/definition', at(60, column_of(60, item) + 1)) or {}
  for _, t in ipairs(targets) do
    put(string.format('definition of %s: line %d', item, t.range.start.line + 1))
  end
end

-- Formatting: a line written without blanks gets the canonical layout.
local port = 54
vim.api.nvim_buf_set_lines(buf, port, port + 1, true, { 'PORT  flash_ce_n=FLASH_CE_N,DIR=O' })
local edits = request('textDocument/formatting',
  { textDocument = { uri = uri }, options = { tabSize = 2, insertSpaces = true } }) or {}
put('formatting: ' .. #edits .. ' edit(s)')
vim.lsp.util.apply_text_edits(edits, buf, 'utf-16')
put('  ' .. vim.api.nvim_buf_get_lines(buf, port, port + 1, true)[1])
version = vim.lsp.util.buf_versions[buf]
if not wait_for_diagnostics(version) then return end
put_diagnostics('diagnostics after the edits')

vim.lsp.stop_client(client_id)
if not vim.wait(10000, function() return vim.lsp.get_client_by_id(client_id) == nil end, 10) then
  fail('the server did not stop')
  return
end
put('stopped')
finish(true)
