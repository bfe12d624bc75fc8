# Run with cmake -P by the Windows resources (windows-resources.cmake): renders the application's
# icon (packaging/tavrelle-icon.svg, ours) at every size Windows asks for, from the taskbar's 16 to
# Explorer's 256 pixels, each from the drawing itself rather than from one scaled bitmap, and puts
# them into one .ico.   -DCONVERT=... -DSVG=... -DOUTPUT=...
cmake_minimum_required(VERSION 3.25)
get_filename_component(work ${OUTPUT} DIRECTORY)
set(images "")
foreach(size 16 20 24 32 40 48 64 128 256)
  math(EXPR density "72 * ${size} / 256 + 1")  # the drawing is 256 units wide
  set(image ${work}/tavrelle-icon-${size}.png)
  execute_process(
    COMMAND ${CONVERT} -background none -density ${density} ${SVG} -resize ${size}x${size}!
            -depth 8 PNG32:${image}
    COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND images ${image})
endforeach()
execute_process(COMMAND ${CONVERT} ${images} ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
