# What an install puts below its prefix, and what the Debian package holds
# below / (prefix /usr, with Debian's copyright and changelog in place of
# LICENSE and NOTICE, whose text its copyright file carries).
# The README's docs/ folder goes with it: whatever notes and pictures the
# source tree has there.
if(PROJECT_SOURCE_DIR)
  set(_source "${PROJECT_SOURCE_DIR}")
else()
  get_filename_component(_source "${SOURCE}" ABSOLUTE)  # -DSOURCE=. from make
endif()
file(GLOB _docs RELATIVE "${_source}" "${_source}/docs/*.md" "${_source}/docs/*.png"
     "${_source}/docs/*.svg")
set(chartmaker_program_files
  bin/chartmaker
  share/man/man1/chartmaker.1.gz
  share/applications/chartmaker.desktop
  share/icons/hicolor/scalable/apps/chartmaker.svg
  share/bash-completion/completions/chartmaker
  share/doc/chartmaker/README.md)
foreach(f IN LISTS _docs)
  list(APPEND chartmaker_program_files share/doc/chartmaker/${f})
endforeach()
set(chartmaker_install_files ${chartmaker_program_files}
  share/doc/chartmaker/LICENSE
  share/doc/chartmaker/NOTICE)
set(chartmaker_deb_files "")
foreach(f IN LISTS chartmaker_program_files ITEMS
        share/doc/chartmaker/copyright share/doc/chartmaker/changelog.gz)
  list(APPEND chartmaker_deb_files usr/${f})
endforeach()
