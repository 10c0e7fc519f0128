-- Neovim 0.7 or later: every vbd buffer is attached to one `kelboard lsp`,
-- which must be on PATH. Diagnostics show as the file is edited; outline,
-- hover, completion, definition and formatting through vim.lsp.buf.
if vim.fn.has('nvim-0.7') == 0 or vim.g.kelboard_lsp_disable then
  return
end
local client_id
vim.api.nvim_create_autocmd('FileType', {
  pattern = 'vbd',
  callback = function(args)
    if not (client_id and vim.lsp.get_client_by_id(client_id)) then
      client_id = vim.lsp.start_client({ name = 'kelboard', cmd = { 'kelboard', 'lsp' } })
    end
    if client_id then
      vim.lsp.buf_attach_client(args.buf, client_id)
    end
  end,
})
