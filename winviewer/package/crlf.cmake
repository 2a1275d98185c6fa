# Copies the read-me files and the notices from IN to OUT as Notepad reads them right: UTF-8 with a byte-order
# mark, and Windows line ends; @PROJECT_VERSION@ in them becomes PROJECT_VERSION.
string(ASCII 239 187 191 bom)
foreach(name LIESMICH.txt README.txt NOTICES.txt)
  file(READ ${IN}/${name} text)
  string(CONFIGURE "${text}" text @ONLY)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${OUT}/${name} "${bom}${text}")
endforeach()
