<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>Operations</name>
    <message>
        <source>Нет карты</source>
        <translation>No card</translation>
    </message>
    <message>
        <source>Рабочая карта</source>
        <translation>Working card</translation>
    </message>
    <message>
        <source>Рабочая карта %1:%2</source>
        <translation>Working card %1:%2</translation>
    </message>
    <message>
        <source>Инициализационная карта для новых считывателей, Ячейка %1</source>
        <translation>Initialisation card for new readers, cell %1</translation>
    </message>
    <message>
        <source>Инициализационная карта для Системных считывателей, Ячейка %1</source>
        <translation>Initialisation card for system readers, cell %1</translation>
    </message>
    <message>
        <source>Ошибка чтения</source>
        <translation>Read error</translation>
    </message>
    <message>
        <source>Ошибка записи</source>
        <translation>Write error</translation>
    </message>
    <message>
        <source>Нет данных</source>
        <translation>No data</translation>
    </message>
    <message>
        <source>Неизвестная карта</source>
        <translation>Unknown card</translation>
    </message>
    <message>
        <source>Не требуется</source>
        <translation>Not needed</translation>
    </message>
    <message>
        <source>Карта уже чистая</source>
        <translation>The card is already clean</translation>
    </message>
    <message>
        <source>Рабочая карта! Сначала удалите!</source>
        <translation>A working card! Remove it first!</translation>
    </message>
    <message>
        <source>!!! Это карта программирования !!!</source>
        <translation>!!! This is a programming card !!!</translation>
    </message>
    <message>
        <source>!!! Это карта программирования !!!  Вы уверены?</source>
        <translation>!!! This is a programming card !!!  Are you sure?</translation>
    </message>
    <message>
        <source>!!! Это карта программирования !!!  Вы ДЕЙСТВИТЕЛЬНО уверены?</source>
        <translation>!!! This is a programming card !!!  Are you REALLY sure?</translation>
    </message>
    <message>
        <source>Неверная длина ключа!</source>
        <translation>Wrong key length!</translation>
    </message>
    <message>
        <source>Запрещенный блок!</source>
        <translation>Forbidden block!</translation>
    </message>
    <message>
        <source>Ошибка записи ключей! Попробуйте повторить.</source>
        <translation>Error writing the keys! Please try again.</translation>
    </message>
    <message>
        <source>Ошибка записи прав доступа! Попробуйте повторить.</source>
        <translation>Error writing the access rights! Please try again.</translation>
    </message>
    <message>
        <source>Ошибка перевода SL0&gt;&gt;SL1! Попробуйте повторить.</source>
        <translation>Error switching SL0&gt;&gt;SL1! Please try again.</translation>
    </message>
    <message>
        <source>Потеря карты! Попробуйте повторить.</source>
        <translation>The card was lost! Please try again.</translation>
    </message>
    <message>
        <source>Ошибка перевода SL1&gt;&gt;SL3! Попробуйте повторить.</source>
        <translation>Error switching SL1&gt;&gt;SL3! Please try again.</translation>
    </message>
    <message>
        <source>Ошибка финальной проверки! Попробуйте повторить.</source>
        <translation>The final check failed! Please try again.</translation>
    </message>
    <message>
        <source>Уже SL3!</source>
        <translation>Already SL3!</translation>
    </message>
    <message>
        <source>ОK!</source>
        <translation>OK!</translation>
    </message>
</context>
<context>
    <name>TMainWindow</name>
    <message>
        <source> Перевод карт из транспортной в рабочую конфигурацию </source>
        <translation> Switching cards from transport to working configuration </translation>
    </message>
    <message>
        <source>Перевести карту в рабочую конфигурацию</source>
        <translation>Switch the card to working configuration</translation>
    </message>
    <message>
        <source>Карты Mifare Plus поставляются в специальной конфигурации</source>
        <translation>Mifare Plus cards are delivered in a special configuration</translation>
    </message>
    <message>
        <source>Инициализация карт</source>
        <translation>Card initialisation</translation>
    </message>
    <message>
        <source>Создание рабочих карт</source>
        <translation>Making working cards</translation>
    </message>
    <message>
        <source>8 байт, 16 цифр, шестнадцатиричный формат</source>
        <translation>8 bytes, 16 digits, hexadecimal</translation>
    </message>
    <message>
        <source>Инкрементировать</source>
        <translation>Increment</translation>
    </message>
    <message>
        <source>Создать рабочую карту</source>
        <translation>Make a working card</translation>
    </message>
    <message>
        <source>Записать UID </source>
        <translation>Write UID </translation>
    </message>
    <message>
        <source>Фасилити:</source>
        <translation>Facility:</translation>
    </message>
    <message>
        <source>Код:</source>
        <translation>Code:</translation>
    </message>
    <message>
        <source>Маска:</source>
        <translation>Mask:</translation>
    </message>
    <message>
        <source>Счетчик:</source>
        <translation>Counter:</translation>
    </message>
    <message>
        <source>Проверка рабочих карт</source>
        <translation>Checking working cards</translation>
    </message>
    <message>
        <source>Прочесть карту</source>
        <translation>Read the card</translation>
    </message>
    <message>
        <source>Удаление карт из системы</source>
        <translation>Removing cards from the system</translation>
    </message>
    <message>
        <source>Удалить карту из системы</source>
        <translation>Remove the card from the system</translation>
    </message>
    <message>
        <source>Загрузить настройки с карты программирования</source>
        <translation>Load the settings from a programming card</translation>
    </message>
    <message>
        <source>X Запретить изменения X</source>
        <translation>X Forbid changes X</translation>
    </message>
    <message>
        <source>Эмиссия</source>
        <translation>Issuing</translation>
    </message>
    <message>
        <source>Ячейка:</source>
        <translation>Cell:</translation>
    </message>
    <message>
        <source>Включенные Ячейки:</source>
        <translation>Enabled cells:</translation>
    </message>
    <message>
        <source>Разрешить Mifare Standart</source>
        <translation>Allow Mifare Standard</translation>
    </message>
    <message>
        <source>Запрещенное значение блока!!!</source>
        <translation>Forbidden block value!!!</translation>
    </message>
    <message>
        <source>Ключ:</source>
        <translation>Key:</translation>
    </message>
    <message>
        <source>Рабочий Блок карты:</source>
        <translation>Working block of the card:</translation>
    </message>
    <message>
        <source>Режим генерации номера карты</source>
        <translation>Card number mode</translation>
    </message>
    <message>
        <source>Номер карты только из защищенной памяти.</source>
        <translation>Card number from the protected memory only.</translation>
    </message>
    <message>
        <source>UID как номер карты при успешной авторизации.</source>
        <translation>UID as the card number after a successful authentication.</translation>
    </message>
    <message>
        <source>UID как номер карты при неудачной авторизации.</source>
        <translation>UID as the card number after a failed authentication.</translation>
    </message>
    <message>
        <source>UID как номер карты (без авторизации).</source>
        <translation>UID as the card number (no authentication).</translation>
    </message>
    <message>
        <source>Специальный режим ТАЛВИР</source>
        <translation>Special TALVIR mode</translation>
    </message>
    <message>
        <source>Код не выдается</source>
        <translation>No code is given</translation>
    </message>
    <message>
        <source>Формат интерфейса</source>
        <translation>Interface format</translation>
    </message>
    <message>
        <source>Стандартные форматы:</source>
        <translation>Standard formats:</translation>
    </message>
    <message>
        <source>Эмуляция DS1990</source>
        <translation>DS1990 emulation</translation>
    </message>
    <message>
        <source>Wiegand, длина:</source>
        <translation>Wiegand, length:</translation>
    </message>
    <message>
        <source>Без четности</source>
        <translation>Without parity</translation>
    </message>
    <message>
        <source>+ Левая четность,</source>
        <translation>+ Left parity,</translation>
    </message>
    <message>
        <source>инверт.</source>
        <translation>invert.</translation>
    </message>
    <message>
        <source>+ Правая четность,</source>
        <translation>+ Right parity,</translation>
    </message>
    <message>
        <source>Указывайте текущий Ключ Системы считывателя! По умолчанию для нового считывателя %1.</source>
        <translation>Give the reader's current System Key! For a new reader it is %1 by default.</translation>
    </message>
    <message>
        <source>Создать инициализационную карту для нового считывателя</source>
        <translation>Make an initialisation card for a new reader</translation>
    </message>
    <message>
        <source>Создать инициализационную карту для Системного считывателя</source>
        <translation>Make an initialisation card for a system reader</translation>
    </message>
    <message>
        <source>Создать карту программирования</source>
        <translation>Make a programming card</translation>
    </message>
    <message>
        <source>Запись всех настроек на карту.</source>
        <translation>Writes all settings to the card.</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Тест карты</source>
        <translation>Card test</translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation>Help</translation>
    </message>
</context>
<context>
    <name>TesselApplication</name>
    <message>
        <source>Пример реализации Mifare приложения</source>
        <translation>Mifare application example</translation>
    </message>
</context>
</TS>
