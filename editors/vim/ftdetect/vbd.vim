" Board definition files of KelBoard.
autocmd BufNewFile,BufRead *.vbd setfiletype vbd
