# Run by the target tavrelle_guide (docs/CMakeLists.txt) with cmake -P: the parts, one after the
# other, through cmark-gfm (tables on) into the page template, and the pictures beside it.
file(REMOVE_RECURSE ${OUTPUT_DIR})
file(MAKE_DIRECTORY ${OUTPUT_DIR}/images)
set(markdown "")
foreach(part IN LISTS PARTS)
  file(READ ${part} text)
  string(APPEND markdown "${text}\n")
endforeach()
file(WRITE ${OUTPUT_DIR}/guide.md "${markdown}")
execute_process(COMMAND ${CMARK} --extension table --extension autolink --to html
                        ${OUTPUT_DIR}/guide.md
                OUTPUT_VARIABLE body COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${OUTPUT_DIR}/guide.md)
file(READ ${TEMPLATE} page)
string(REPLACE "@BODY@" "${body}" page "${page}")
file(WRITE ${OUTPUT_DIR}/index.html "${page}")
if(PICTURES)
  file(COPY ${PICTURES} DESTINATION ${OUTPUT_DIR}/images)
endif()
