# The facts the install tree and the package share with the program (version,
# identifier, package name, description, author) are read from the manifest,
# so that they cannot drift apart. Sets manifest_<name> for each.
set(manifest_file ${CMAKE_CURRENT_LIST_DIR}/../config/manifest.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest_file})
file(READ ${manifest_file} manifest_json)
string(JSON manifest_version GET "${manifest_json}" version)
string(JSON manifest_identifier GET "${manifest_json}" identifier)
string(JSON manifest_package_name GET "${manifest_json}" package name)
string(JSON manifest_description GET "${manifest_json}" package description)
string(JSON manifest_author GET "${manifest_json}" package authors 0)

# The icon files the manifest bundles, relative to the source folder.
set(manifest_icons "")
string(JSON icon_count LENGTH "${manifest_json}" bundle icon)
math(EXPR icon_last "${icon_count} - 1")
foreach(i RANGE ${icon_last})
  string(JSON icon GET "${manifest_json}" bundle icon ${i})
  list(APPEND manifest_icons ${icon})
endforeach()
