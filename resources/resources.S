/* Resources carried in the component's file, one section each. The component
   reaches them through the linker's __start_/__stop_ symbols; tools read them
   from the file by section name. */
        .section ktxres_icon_100, "a"
        .incbin "manufacturer.ico"
        .section ktxres_icon_101, "a"
        .incbin "device.ico"
        .section ktxres_string_1000, "a"
        .incbin "strings.txt"
        .section ktxres_version_1, "a"
        .incbin "version.txt"
        .section ktxres_classes_1, "a"
        .incbin "classes.txt"
        .section .note.GNU-stack, "", @progbits
