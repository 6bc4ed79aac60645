# What an install puts below its prefix, and what the Debian package holds
# below / (prefix /usr, with Debian's copyright and changelog in place of
# LICENSE and NOTICE, whose text its copyright file carries).
set(chartmaker_program_files
  bin/chartmaker
  share/man/man1/chartmaker.1.gz
  share/doc/chartmaker/README.md)
set(chartmaker_install_files ${chartmaker_program_files}
  share/doc/chartmaker/LICENSE
  share/doc/chartmaker/NOTICE)
set(chartmaker_deb_files "")
foreach(f IN LISTS chartmaker_program_files ITEMS
        share/doc/chartmaker/copyright share/doc/chartmaker/changelog.gz)
  list(APPEND chartmaker_deb_files usr/${f})
endforeach()
