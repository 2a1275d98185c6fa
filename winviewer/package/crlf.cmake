# Copies the read-me files from IN to OUT with Windows line ends.
foreach(name LIESMICH.txt README.txt)
  file(READ ${IN}/${name} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${OUT}/${name} "${text}")
endforeach()
