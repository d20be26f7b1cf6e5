<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="ar">
<context>
    <name>Torvel</name>
    <message>
        <source>关于 Torvel(&amp;A)...</source>
        <translation>&amp;About Torvel...</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Pop_List</source>
        <translation>Pop_List</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>Cancel Select</source>
        <translation>Cancel Select</translation>
    </message>
    <message>
        <source>عن البرنامج</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Torvel Tool Version:1.0.3e</source>
        <translation>Torvel Tool Version:1.0.3e</translation>
    </message>
    <message>
        <source>Copyright (C) 2008 Torvel Team</source>
        <translation>Copyright (C) 2008 Torvel Team</translation>
    </message>
    <message>
        <source>حسنا</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Torvel</source>
        <translation>Torvel</translation>
    </message>
    <message>
        <source>الغاء</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>رجوع</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>التالى</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>قم بتوصيل الرسيفر بالكمبيوتر </source>
        <translation>Connect the receiver to the computer</translation>
    </message>
    <message>
        <source>لتحديث السوفت وير اضغط على      التالى</source>
        <translation>To update the software, press Next</translation>
    </message>
    <message>
        <source>(2) Click</source>
        <translation>(2) Click</translation>
    </message>
    <message>
        <source>حفظ نسخه</source>
        <translation>Save copy</translation>
    </message>
    <message>
        <source>لسحب نسخه من الرسيفر اضغط....</source>
        <translation>to copy the receiver&apos;s flash.</translation>
    </message>
    <message>
        <source>اعداد المدخل</source>
        <translation>Port settings</translation>
    </message>
    <message>
        <source>المدخل</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>معدل النقل</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>التكافؤ</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>Static</source>
        <translation>Static</translation>
    </message>
    <message>
        <source>تحديث كل المتوفر</source>
        <translation>Update all available</translation>
    </message>
    <message>
        <source>ملف</source>
        <translation>File</translation>
    </message>
    <message>
        <source>تضمين البوت لودر</source>
        <translation>Include the boot loader</translation>
    </message>
    <message>
        <source>تحميل الى الرامه</source>
        <translation>Loading into RAM</translation>
    </message>
    <message>
        <source>مسح برمجه الفلاش</source>
        <translation>Erasing and burning the flash</translation>
    </message>
    <message>
        <source>الحاله</source>
        <translation>Status</translation>
    </message>
    <message>
        <source> فتح منفذ التوصيل</source>
        <translation>Opening the serial port</translation>
    </message>
    <message>
        <source>انتهاء</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>اختبار منفذ التوصيل</source>
        <translation>Testing the serial port</translation>
    </message>
    <message>
        <source>بدء التحميل</source>
        <translation>Reading the flash</translation>
    </message>
    <message>
        <source>حفظ القنوات ...</source>
        <translation>Saving the channels ...</translation>
    </message>
    <message>
        <source>Fail to Read setting.txt</source>
        <translation>Fail to Read setting.txt</translation>
    </message>
    <message>
        <source>press &quot;Back&quot; to upgrade other.</source>
        <translation>press &quot;Back&quot; to upgrade other.</translation>
    </message>
    <message>
        <source>Please Select chunk to Upgrade.</source>
        <translation>Please Select chunk to Upgrade.</translation>
    </message>
    <message>
        <source>Connect to STB, Please Wait </source>
        <translation>Connect to STB, Please Wait </translation>
    </message>
    <message>
        <source>Get Flash Chunk Information</source>
        <translation>Get Flash Chunk Information</translation>
    </message>
    <message>
        <source>Test serial port </source>
        <translation>Test serial port </translation>
    </message>
    <message>
        <source>Open Serail Port Failed</source>
        <translation>Open Serial Port Failed</translation>
    </message>
    <message>
        <source>serial port probe error!</source>
        <translation>serial port probe error!</translation>
    </message>
    <message>
        <source>STB information transfer error</source>
        <translation>STB information transfer error</translation>
    </message>
    <message>
        <source>failed 1</source>
        <translation>failed 1</translation>
    </message>
    <message>
        <source>failed 2</source>
        <translation>failed 2</translation>
    </message>
    <message>
        <source>failed 3</source>
        <translation>failed 3</translation>
    </message>
    <message>
        <source>failed 4</source>
        <translation>failed 4</translation>
    </message>
    <message>
        <source>send command of version failed</source>
        <translation>send command of version failed</translation>
    </message>
    <message>
        <source>read length version buffer failed</source>
        <translation>read length version buffer failed</translation>
    </message>
    <message>
        <source>Set Start Address Failed!</source>
        <translation>Set Start Address Failed!</translation>
    </message>
    <message>
        <source>Download Failed!</source>
        <translation>Download Failed!</translation>
    </message>
    <message>
        <source>Burn Flash Failed!</source>
        <translation>Burn Flash Failed!</translation>
    </message>
    <message>
        <source>Success to Download.</source>
        <translation>Success to Download.</translation>
    </message>
    <message>
        <source>STB has no chunk table, can not leave out the boot loader!</source>
        <translation>STB has no chunk table, can not leave out the boot loader!</translation>
    </message>
    <message>
        <source>Please enter file!</source>
        <translation>Please enter file!</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Can not open serial port!</source>
        <translation>Can not open serial port!</translation>
    </message>
    <message>
        <source>Failed to dump.</source>
        <translation>Failed to dump.</translation>
    </message>
    <message>
        <source>Can not open file!</source>
        <translation>Can not open file!</translation>
    </message>
    <message>
        <source>Can not write file!</source>
        <translation>Can not write file!</translation>
    </message>
    <message>
        <source>Nothing was written: the flash could not be copied first.</source>
        <translation>Nothing was written: the flash could not be copied first.</translation>
    </message>
    <message>
        <source>Verified.</source>
        <translation>Verified.</translation>
    </message>
    <message>
        <source>حفظ نسخه من الفلاش اولا</source>
        <translation>Save a copy of the flash first</translation>
    </message>
    <message>
        <source>التحقق بعد الكتابه</source>
        <translation>Verify after writing</translation>
    </message>
    <message>
        <source>الاجزاء المتغيره فقط</source>
        <translation>Only changed chunks</translation>
    </message>
    <message>
        <source>جارى حفظ نسخه من الفلاش</source>
        <translation>Saving a copy of the flash</translation>
    </message>
    <message>
        <source>جارى اعاده قراءه الفلاش</source>
        <translation>Reading the flash back</translation>
    </message>
    <message>
        <source>Compress image failed!</source>
        <translation>Compress image failed!</translation>
    </message>
    <message>
        <source>Can create temporary file!</source>
        <translation>Can create temporary file!</translation>
    </message>
    <message>
        <source>Write temporary file error!</source>
        <translation>Write temporary file error!</translation>
    </message>
    <message>
        <source>could not find corresponding chunk.</source>
        <translation>could not find corresponding chunk.</translation>
    </message>
    <message>
        <source>Bootloader version not compitable.</source>
        <translation>Bootloader version not compatible.</translation>
    </message>
    <message>
        <source>File is too large for this chunk.</source>
        <translation>File is too large for this chunk.</translation>
    </message>
    <message>
        <source>Can not read file, not enough memory!</source>
        <translation>Can not read file, not enough memory!</translation>
    </message>
    <message>
        <source>Read file error!</source>
        <translation>Read file error!</translation>
    </message>
    <message>
        <source>Crc error!</source>
        <translation>Crc error!</translation>
    </message>
    <message>
        <source>Send flash address failed</source>
        <translation>Send flash address failed</translation>
    </message>
    <message>
        <source>Send burn Flash command failed!</source>
        <translation>Send burn Flash command failed!</translation>
    </message>
    <message>
        <source>No return data!</source>
        <translation>No return data!</translation>
    </message>
    <message>
        <source>Burn Address or memory error!</source>
        <translation>Burn Address or memory error!</translation>
    </message>
    <message>
        <source>Burn Error: Read flag error!</source>
        <translation>Burn Error: Read flag error!</translation>
    </message>
    <message>
        <source>Burn Error: Read burn length error!</source>
        <translation>Burn Error: Read burn length error!</translation>
    </message>
    <message>
        <source>burn error!</source>
        <translation>burn error!</translation>
    </message>
    <message>
        <source>Send Data Error!</source>
        <translation>Send Data Error!</translation>
    </message>
    <message>
        <source>Send CRC Error!</source>
        <translation>Send CRC Error!</translation>
    </message>
    <message>
        <source>Read No Data!</source>
        <translation>Read No Data!</translation>
    </message>
    <message>
        <source>Return is not recognize!</source>
        <translation>Return is not recognize!</translation>
    </message>
    <message>
        <source>Trans out of retry time!</source>
        <translation>Trans out of retry time!</translation>
    </message>
    <message>
        <source>Send Packet Header Failed!
</source>
        <translation>Send Packet Header Failed!
</translation>
    </message>
    <message>
        <source>Torvel Tool Version:1.0.3e. Date:03-13-2008</source>
        <translation>Torvel Tool Version:1.0.3e. Date:03-13-2008</translation>
    </message>
</context>
</TS>
